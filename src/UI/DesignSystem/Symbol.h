#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace sprylo {

// The symbols the views name ("info.circle", "trash", …), each drawn from the
// project's own SVG icon. A symbol is drawn as a monochrome shape in one colour.
namespace Symbol {

// Every symbol name the program knows, sorted.
QStringList names();
bool exists(const QString& name);
// The icon's resource path, or empty for an unknown name.
QString resourcePath(const QString& name);

// The side of the square a symbol takes next to text of the given pixel size.
inline double boxSide(double fontPixelSize)
{
    return fontPixelSize * 1.2;
}

// Draws the symbol centred in the square that fits in box, in the colour.
// An unknown name draws nothing.
void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);
// The symbol as a pixmap of side × side device-independent pixels.
QPixmap pixmap(const QString& name, double side, const QColor& color, double devicePixelRatio = 1.0);

} // namespace Symbol
} // namespace sprylo
