#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QQmlEngine;
class QTranslator;

// Loads the catalogue of the chosen interface language; a change takes effect after a restart.
class TranslateHelper : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY currentChanged)
  Q_PROPERTY(QStringList languages READ languages NOTIFY languagesChanged)

 public:
  explicit TranslateHelper(QObject* parent = nullptr);

  void init(QQmlEngine* engine);

  QString current() const { return current_; }
  void setCurrent(const QString& current);
  QStringList languages() const { return languages_; }

  // Where "language_<code>.qm" files are looked for, most specific first.
  static QStringList catalogueFolders();

 signals:
  void currentChanged();
  void languagesChanged();

 private:
  QString current_;
  QStringList languages_;
  QQmlEngine* engine_ = nullptr;
  QTranslator* translator_ = nullptr;
  QTranslator* qtTranslator_ = nullptr;
};
