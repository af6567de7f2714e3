/*
 * Paints one tile of the map and decides which texts fit it, in static functions that keep no
 * state and work from Info and the drawn bounds. paint() clips to shape(), fills and outlines it,
 * asks lines() what there is room for, and writes those lines from the top down, with labelLines()
 * breaking the title. The heights in lines() are fixed numbers, not measured from the fonts, so a
 * change to a font or to the spacing means checking them again.
 */
#include "UI/Storage/FolderMapTile.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QPainter>

#include <algorithm>

namespace sprylo {

namespace {

constexpr double cornerRadius = 6;
constexpr double inset = 6;
constexpr double lineSpacing = 1;

QFont titleFont()
{
    return Fonts::system(TextStyle::footnote, QFont::DemiBold);
}
QFont sizeFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::caption));
}
QFont clearableFont(double scale = 1.0)
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::caption * scale, QFont::Medium));
}
QFont realNameFont()
{
    return Fonts::system(TextStyle::caption);
}

} // namespace

QStringList FolderMapTile::labelLines(const QString& text, const QFont& font, double width, int maxLines)
{
    // Lines break only between words: a name broken inside a word ("Documen",
    // "ts") reads as two words. What does not fit is cut with "…" instead.
    const QFontMetricsF metrics(font);
    // Runs of spaces collapse to one, and an empty or blank text has no words and so gives no
    // lines.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto rest = [&](qsizetype from) { return words.mid(from).join(QLatin1Char(' ')); };
    QStringList out;
    qsizetype i = 0;
    while (i < words.size() && out.size() < maxLines) {
        if (metrics.horizontalAdvance(words[i]) > width) {
            // One word wider than the tile ends the label, cut short.
            out << metrics.elidedText(rest(i), Qt::ElideRight, width);
            break;
        }
        QString line = words[i];
        qsizetype next = i + 1;
        while (next < words.size()) {
            const QString longer = line + QLatin1Char(' ') + words[next];
            if (metrics.horizontalAdvance(longer) > width)
                break;
            line = longer;
            ++next;
        }
        // The last line is cut from all the words left, not from the finished line, so part of the
        // next word can show. With equal glyphs, a width of 10 and two lines, "Visual Studio Code"
        // gives "Visual" and "Studio Co…".
        if (out.size() == maxLines - 1 && next < words.size()) {
            out << metrics.elidedText(rest(i), Qt::ElideRight, width);
            break;
        }
        out << line;
        i = next;
    }
    return out;
}

FolderMapTile::Lines FolderMapTile::lines(const Info& info, const QSizeF& drawn)
{
    const double w = drawn.width();
    const double h = drawn.height();
    Lines lines;
    if (w < 40 || h < 24)
        return lines;
    lines.titleLines = h >= 54 ? 2 : 1;
    lines.size = h >= 36;
    lines.clearable = info.clearable && h >= 68 && w >= 110;
    // The limit depends on whether there is a clearable text, not on whether it is shown. At 120
    // by 70 a tile with both texts shows the clearable one and no real name; without a clearable
    // text, 70 is enough for the real name.
    lines.realName = info.realName && h >= (info.clearable ? 84 : 70);
    return lines;
}

double FolderMapTile::fillOpacity(const Info& info, bool highlighted)
{
    if (highlighted && info.action != Action::none)
        return 0.32;
    return info.isNeutral ? 0.14 : 0.22;
}

QPainterPath FolderMapTile::shape(const QRectF& bounds)
{
    return Shapes::continuousRoundedRect(bounds, cornerRadius);
}

void FolderMapTile::paint(QPainter& p, const QRectF& bounds, const Info& info, bool highlighted, bool focused, Appearance a)
{
    // Repeats the test in fillOpacity() because the outline below depends on it too.
    highlighted = highlighted && info.action != Action::none;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // An empty role cannot be called, so it is replaced by the secondary colour.
    const QColor color = info.color ? info.color(a) : SystemColor::secondary(a);
    const QPainterPath tile = shape(bounds);
    p.setClipPath(tile);
    p.fillPath(tile, withOpacity(color, fillOpacity(info, highlighted)));
    if (highlighted) {
        // Stroked inside the edge: the clip keeps only the inner half of a 2-point pen.
        p.strokePath(tile, QPen(withOpacity(color, 0.85), 2));
    }
    // Drawn after the hover outline and so on top of it; the clip leaves the inner 1.5 points of
    // this pen.
    if (focused)
        p.strokePath(tile, QPen(SystemColor::blue(a), 3));

    const Lines shown = lines(info, bounds.size());
    if (shown.titleLines > 0) {
        const double width = bounds.width() - 2 * inset;
        double y = bounds.top() + inset;
        // Each call moves y down by the line just drawn, so the order of the calls is the order on
        // the tile, and a skipped line leaves no gap.
        const auto draw = [&](const QString& text, const QFont& font, const QColor& ink) {
            const QFontMetricsF metrics(font);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(bounds.left() + inset, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
            y += metrics.height() + lineSpacing;
        };
        for (const QString& line : labelLines(info.title, titleFont(), width, shown.titleLines))
            draw(line, titleFont(), SystemColor::primary(a));
        if (shown.size)
            draw(info.size, sizeFont(), SystemColor::secondary(a));
        if (shown.clearable) {
            // Shrinks to 85 % of its size before it is cut short.
            QFont font = clearableFont();
            // For a width of 100, a natural width of 110 scales by about 0.91, while 130 stops at
            // 0.85 and is then cut with "…".
            const double natural = QFontMetricsF(font).horizontalAdvance(*info.clearable);
            if (natural > width)
                font = clearableFont(std::max(0.85, width / natural));
            draw(QFontMetricsF(font).elidedText(*info.clearable, Qt::ElideRight, width), font, Palette::reclaim.resolve(a));
        }
        if (shown.realName)
            draw(QFontMetricsF(realNameFont()).elidedText(*info.realName, Qt::ElideRight, width), realNameFont(),
                 SystemColor::secondary(a));
    }
    p.restore();
}

} // namespace sprylo
