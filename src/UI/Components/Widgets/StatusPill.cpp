/*
 * Paints a state as a tinted capsule holding a dot and a text, all from one colour. The colour is
 * resolved from its role at each paint, so it follows the widget's current appearance. sizeHint()
 * and paintEvent() share the same constants.
 */
#include "UI/Components/Widgets/StatusPill.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

namespace {
constexpr double kDot = 6;
constexpr double kGap = 5;
constexpr double kPadX = 8;
constexpr double kPadY = 3;
constexpr double kFillOpacity = 0.14;
} // namespace

StatusPill::StatusPill(const QString& text, ColorRole color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(std::move(color))
{
    setFont(Fonts::system(TextStyle::footnote, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// Wraps the palette colour in a role, so both constructors end up with one kind of colour.
StatusPill::StatusPill(const QString& text, const PaletteColor& color, QWidget* parent)
    : StatusPill(text, ColorRoles::of(color), parent)
{
}

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF m(font());
    // A text 40 wide gives 8 + 6 + 5 + 40 + 8 = 67.
    const double w = kPadX + kDot + kGap + m.horizontalAdvance(m_text) + kPadX;
    const double h = std::max(kDot, m.height()) + 2 * kPadY;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    const QRectF r = rect();
    p.fillPath(Shapes::capsule(r), withOpacity(c, kFillOpacity));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(kPadX, r.center().y() - kDot / 2, kDot, kDot));
    p.setPen(c);
    p.setFont(font());
    // Starts at 19, past the dot and gap, and runs to the widget's edge, so the right padding
    // absorbs rounding.
    p.drawText(QRectF(kPadX + kDot + kGap, 0, r.width() - kPadX - kDot - kGap, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_text);
}

} // namespace sprylo
