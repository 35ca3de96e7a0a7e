/*
 * Scales a picture to the largest size that fits a box and places it there, turned about the box's
 * centre. drawFitted does both on a painter; for the scene graph, the size from fittedSize goes to
 * centredRect, and turnAboutCentre supplies the turn.
 */
#include "FittedPicture.h"

#include <algorithm>
#include <cmath>

QSizeF fittedSize(const QSizeF& box, const QSizeF& picture, double angle) {
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  double boxWidth = box.width();
  double boxHeight = box.height();
  // Any angle that is no multiple of 180 exchanges the sides: a 200x100 picture at 90 degrees in a
  // 100x200 box gets scale 1, not 0.5.
  if (!qFuzzyIsNull(std::fmod(angle, 180.0))) std::swap(boxWidth, boxHeight);
  const double scale = std::min(boxWidth / picture.width(), boxHeight / picture.height());
  return picture * scale;
}

double tileDrawingAngle(double rotation, const QSizeF& picture) {
  // A square picture takes the landscape branch too.
  return rotation - (picture.width() < picture.height() ? 0 : 270);
}

QSizeF drawFitted(QPainter* painter, const QRectF& box, const QImage& image, double angle) {
  const QSizeF drawn = fittedSize(box.size(), QSizeF(image.size()), angle);
  if (drawn.isEmpty()) return drawn;
  painter->save();
  painter->translate(box.center());
  painter->rotate(angle);
  painter->translate(-drawn.width() / 2, -drawn.height() / 2);
  painter->drawImage(QRectF(QPointF(0, 0), drawn), image);
  painter->restore();
  return drawn;
}

QRectF centredRect(const QRectF& box, const QSizeF& drawn) {
  const QPointF centre = box.center();
  return QRectF(centre.x() - drawn.width() / 2, centre.y() - drawn.height() / 2, drawn.width(), drawn.height());
}

QMatrix4x4 turnAboutCentre(const QRectF& box, double angle) {
  QMatrix4x4 matrix;
  if (qFuzzyIsNull(angle)) return matrix;
  const QPointF centre = box.center();
  matrix.translate(float(centre.x()), float(centre.y()));
  matrix.rotate(float(angle), 0, 0, 1);
  matrix.translate(float(-centre.x()), float(-centre.y()));
  return matrix;
}
