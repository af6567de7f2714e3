/*
 * A checkable button that paints itself as an optional text followed by a sliding-knob track. The
 * checked state lives in the button base class, and painting reads it afresh each time, so the
 * knob jumps between its ends without animation. sizeHint and paintEvent measure the text the same
 * way and must stay in step, or the track would be cut off.
 */
#include "UI/Components/Widgets/MiniSwitch.h"

#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

constexpr double trackWidth = 24;
constexpr double trackHeight = 14;
constexpr double textGap = 6;

} // namespace

MiniSwitch::MiniSwitch(const QString& text, QWidget* parent)
    : HoverButton(parent)
{
    setText(text);
    setCheckable(true);
    setFont(Fonts::system(TextStyle::footnote));
    new PointingHandCursor(this);
    if (!text.isEmpty())
        setAccessibleName(text);
}

QSize MiniSwitch::sizeHint() const
{
    const QFontMetricsF m(font());
    const double textWidth = text().isEmpty() ? 0 : m.horizontalAdvance(text()) + textGap;
    const double height = text().isEmpty() ? trackHeight : std::max(trackHeight, m.height());
    // A text 30.4 wide asks for 30.4 + 6 + 24 = 60.4, rounded up to 61 so the track keeps its full
    // width.
    return QSize(static_cast<int>(std::ceil(textWidth + trackWidth)), static_cast<int>(std::ceil(height)));
}

void MiniSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    double left = 0;
    if (!text().isEmpty()) {
        const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        p.setPen(SystemColor::primary(a));
        p.setFont(font());
        // The extra 1 in width keeps rounding from clipping the last letter.
        p.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        left = textWidth + textGap;
    }
    const QRectF track = QRectF(left, (height() - trackHeight) / 2.0, trackWidth, trackHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor off = withOpacity(SystemColor::primary(a), isHovering() ? 0.22 : 0.15);
    p.fillPath(Shapes::capsule(track), isChecked() ? SystemColor::blue(a) : off);
    const double knob = track.height() - 2;
    // The half-point inset leaves a track of 23 × 13 and a knob of 11. Without text, the knob
    // starts at x 1.5 when off and 11.5 when on, 1 from the track's edge either way.
    const double x = isChecked() ? track.right() - knob - 1 : track.left() + 1;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}

} // namespace sprylo
