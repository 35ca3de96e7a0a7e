#pragma once

#include <QImage>
#include <QMatrix4x4>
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

// For the scene graph: the unturned rectangle of a drawn size centred in box,
// and the turn by angle degrees about the box's centre that draws it.
QRectF centredRect(const QRectF& box, const QSizeF& drawn);
QMatrix4x4 turnAboutCentre(const QRectF& box, double angle);
