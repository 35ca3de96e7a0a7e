/*
 * Picks up the saved interface language once at construction, and init later turns it into
 * installed Qt translators. The program's own catalogue is searched folder by folder, and the
 * first file that loads ends the search and refreshes the QML texts.
 */
#include "TranslateHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QTranslator>

#include "SettingsHelper.h"
#include "Singleton.h"

TranslateHelper::TranslateHelper(QObject* parent)
    : QObject(parent),
      current_(Singleton<SettingsHelper>::getInstance()->getLanguage()),
      languages_{QStringLiteral("en"), QStringLiteral("zh")} {}

// Records the choice and notifies bindings, but neither loads a catalogue nor saves the setting.
// An equal value returns early, so a two-way binding does not loop.
void TranslateHelper::setCurrent(const QString& current) {
  if (current_ == current) return;
  current_ = current;
  emit currentChanged();
}

QStringList TranslateHelper::catalogueFolders() {
  const QString exeDir = QCoreApplication::applicationDirPath();
  return {exeDir + QStringLiteral("/i18n"), exeDir + QStringLiteral("/../share/orvocloud/i18n"),
          exeDir + QStringLiteral("/../Resources/i18n")};
}

void TranslateHelper::init(QQmlEngine* engine) {
  qDebug() << "TranslateHelper::init";
  engine_ = engine;
  translator_ = new QTranslator(this);
  // Installed while still empty; the load below fills it, which is why the engine must then be
  // told to retranslate.
  QCoreApplication::installTranslator(translator_);
  // Qt's own texts (the file dialog's labels and buttons) in the same language, where Qt has them.
  qtTranslator_ = new QTranslator(this);
  if (qtTranslator_->load(QLocale(current_), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qtTranslator_);
  const QString file = QStringLiteral("language_%1.qm").arg(current_);
  const QStringList folders = catalogueFolders();
  for (const QString& folder : folders) {
    // A file that exists but does not load counts as missing, so the next folder is tried.
    if (QFileInfo::exists(folder + QLatin1Char('/') + file) && translator_->load(file, folder)) {
      if (engine_) engine_->retranslate();
      return;
    }
  }
  qWarning() << "Failed to load translation" << current_ << "from" << folders.join(QLatin1Char(';'));
}
