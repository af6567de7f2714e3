#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace sprylo {

// One coloured stretch of a stacked meter.
struct MeterSegment {
    QString id; // unique within one bar
    double amount = 0;
    ColorRole color;
};

// Every bar of the program: how full something is, or what fills it. One
// painter draws them all; the variants differ in what they are handed.
//  - level: one share grows from the leading edge as its own capsule over a
//    faint track (a disk's use, a process's size against the largest);
//  - stacked: segments side by side, clipped to the track's rounded shape,
//    with an optional filler for the rest (what fills a disk, memory's parts);
//  - gained: the before-and-after of freed space: the used part starts as wide
//    as before and shrinks to what is used now while the freed stretch lights
//    up just after it.
// Any variant can carry a marker line at a fraction of the width that reaches
// above and below the bar.
class MeterBar : public QWidget {
    Q_OBJECT
public:
    enum class Variant { level, stacked, gained };

    struct Style {
        double barHeight = 0;  // 0: as tall as the widget, less the marker's overhang
        double radius = -1;    // corner radius; below 0, capsule ends
        double gap = 0;        // between stacked segments
        ColorRole track = {};  // drawn under everything; empty: none
        ColorRole filler = {}; // stacked: the rest after the last segment; empty: none
        double markerWidth = 2;
        double markerOverhang = 0; // how far the marker reaches above and below the bar
        ColorRole marker = {};     // empty: primary at 70 %
    };

    // One drawn piece, in widget coordinates; a capsule piece has its own
    // rounded ends, the others are clipped to the track's shape.
    struct Piece {
        QRectF rect;
        QColor color;
        bool capsule = false;
    };
    // What the painter draws, resolved for one appearance.
    struct Drawing {
        QRectF track;
        double radius = -1;
        QColor trackColor; // invalid: none
        QList<Piece> pieces;
        std::optional<QRectF> marker;
        QColor markerColor;
    };
    // The faint track most meters run in.
    static ColorRole faintTrack();
    // A level meter's look: a capsule over the faint track, as tall as the widget.
    static Style levelStyle(double barHeight = 0) { return Style {.barHeight = barHeight, .track = faintTrack()}; }

    // What fills a disk: segments 1.5 apart in a bar of `barHeight` with a
    // faint filler for the rest, and a marker 3 above and below it.
    static Style capacityStyle(double barHeight);
    static MeterBar* capacity(QList<MeterSegment> segments, double total, double barHeight,
                              std::optional<double> markerFraction = std::nullopt, QWidget* parent = nullptr);

    // The one painter: track, pieces clipped to it, marker on top.
    static void paint(QPainter& painter, const Drawing& drawing);
    // The rounded outline a bar of `radius` (below 0: capsule) takes.
    static QPainterPath trackShape(const QRectF& track, double radius);

    // A level meter at `fraction` (clamped to 0…1; NaN counts as 0).
    MeterBar(double fraction, ColorRole fill, Style style, QWidget* parent = nullptr);
    // A stacked meter of `segments` out of `total`.
    MeterBar(QList<MeterSegment> segments, double total, Style style, QWidget* parent = nullptr);
    // A gained-space meter of a disk of `total` bytes; it grows from before to
    // after once, shortly after it is first shown (at once when motion is reduced).
    static MeterBar* gained(uint64_t total, uint64_t freeBefore, uint64_t freeAfter, Style style, QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }

    // Level.
    void setFraction(double fraction);
    void setFill(ColorRole fill);
    double fraction() const { return m_fraction; }
    double clampedFraction() const;

    // Stacked: the segments and, when a view has its own rule for the widths
    // (minimum slivers, room for the gaps), that rule.
    void setSegments(QList<MeterSegment> segments, double total);
    void setWidthRule(std::function<QList<double>(double width)> rule);

    void setMarker(std::optional<double> fraction);

    // The drawn rectangles for a size: the track and the pieces.
    struct Layout {
        QRectF track;
        QList<QRectF> pieces;         // level: the fill; stacked: one per segment; gained: used, gained
        std::optional<QRectF> filler; // stacked with a filler
        std::optional<QRectF> marker;
    };
    Layout layoutFor(QSizeF size) const;
    // Level: the filled part at the current size.
    QRectF filledRect() const;

    // Gained: the parts in a bar of `size`, `grown` from 0 (before) to 1
    // (after). Every part stays inside the track whatever the readings: free
    // space that shrank, or free space above the total.
    struct GainedLayout {
        QRectF used;
        QRectF gained;
        double gainedOpacity = 0;
    };
    static GainedLayout gainedLayout(QSizeF size, uint64_t total, uint64_t freeBefore, uint64_t freeAfter, double grown);
    bool isGrown() const { return m_grown >= 1.0; }

    Drawing drawing(Appearance appearance) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    MeterBar(Variant variant, Style style, QWidget* parent);
    QRectF trackRect(QSizeF size) const;

    Variant m_variant;
    Style m_style;
    double m_fraction = 0;
    ColorRole m_fill;
    QList<MeterSegment> m_segments;
    double m_total = 0;
    std::function<QList<double>(double)> m_widthRule;
    std::optional<double> m_marker;
    uint64_t m_diskTotal = 0;
    uint64_t m_freeBefore = 0;
    uint64_t m_freeAfter = 0;
    double m_grown = 0;
    bool m_started = false;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace sprylo
