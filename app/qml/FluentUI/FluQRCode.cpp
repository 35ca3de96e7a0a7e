/*
 * Encodes the text once, when it changes, into an image of one pixel per module, and draws that
 * cached image as filled squares in each paint. Setters ignore an unchanged value; otherwise they
 * store it, emit their signal and request a repaint, so a new colour or size reuses the code
 * already made.
 */
#include "FluQRCode.h"

#include <qrencode.h>
#include <QPainter>

FluQRCode::FluQRCode(QQuickItem* parent) : QQuickPaintedItem(parent) { setImplicitSize(size_, size_); }

QImage FluQRCode::encode(const QString& text) {
  if (text.isEmpty()) return {};
  const QByteArray data = text.toUtf8();
  QRcode* code =
      QRcode_encodeData(data.size(), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
  if (!code) return {};
  QImage image(code->width, code->width, QImage::Format_Grayscale8);
  for (int y = 0; y < code->width; ++y) {
    // QImage pads rows to four bytes (21 modules take 24), so each row is addressed through
    // scanLine.
    uchar* row = image.scanLine(y);
    // Only the lowest bit of a libqrencode module says dark or light.
    for (int x = 0; x < code->width; ++x) row[x] = (code->data[y * code->width + x] & 1) ? 0 : 255;
  }
  QRcode_free(code);
  return image;
}

void FluQRCode::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  code_ = encode(text);
  emit textChanged();
  update();
}

void FluQRCode::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

void FluQRCode::setBgColor(const QColor& color) {
  if (color == bgColor_) return;
  bgColor_ = color;
  emit bgColorChanged();
  update();
}

void FluQRCode::setSize(int size) {
  if (size == size_) return;
  size_ = size;
  setImplicitSize(size, size);
  emit sizeChanged();
  update();
}

void FluQRCode::paint(QPainter* painter) {
  painter->fillRect(boundingRect(), bgColor_);
  if (code_.isNull()) return;
  const int n = code_.width();
  const int quiet = 2;  // light border the readers need
  const qreal side = qMin(width(), height());
  // 21 modules in a 100-pixel square: 100 / (21 + 4) gives cells of 4, the first starting at 8.
  const qreal cell = side / (n + 2 * quiet);
  painter->setPen(Qt::NoPen);
  painter->setBrush(color_);
  for (int y = 0; y < n; ++y) {
    const uchar* row = code_.constScanLine(y);
    for (int x = 0; x < n; ++x) {
      if (row[x] == 0) painter->drawRect(QRectF((x + quiet) * cell, (y + quiet) * cell, cell, cell));
    }
  }
}
