#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

// The size of a picture fitted into box when drawn turned by angle degrees
// (a quarter turn fits it into the box's exchanged sides).
QSizeF fittedSize(const QSizeF& box, const QSizeF& picture, double angle);

// The grid tiles' angle: a landscape picture turns a quarter to fill a portrait tile.
double tileDrawingAngle(double rotation, const QSizeF& picture);

// Draws image fitted into box, centred and turned by angle; returns the drawn size.
QSizeF drawFitted(QPainter* painter, const QRectF& box, const QImage& image, double angle);
