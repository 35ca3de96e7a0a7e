#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

// Draws its text as a QR code, scaled to the item without blurring modules.
class FluQRCode : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(QColor bgColor READ bgColor WRITE setBgColor NOTIFY bgColorChanged)
  Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(int modules READ modules NOTIFY textChanged)
 public:
  explicit FluQRCode(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QColor bgColor() const { return bgColor_; }
  void setBgColor(const QColor& color);
  int size() const { return size_; }
  void setSize(int size);
  // Modules per side of the current code (0 when the text cannot be encoded).
  int modules() const { return code_.width(); }

  // One pixel per module, dark modules black; empty when encoding fails.
  static QImage encode(const QString& text);

  void paint(QPainter* painter) override;

 signals:
  void textChanged();
  void colorChanged();
  void bgColorChanged();
  void sizeChanged();

 private:
  QString text_;
  QColor color_ = Qt::black;
  QColor bgColor_ = Qt::white;
  int size_ = 80;
  QImage code_;
};
