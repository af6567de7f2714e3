/*
 * Paints a chevron, a gap and the title in the secondary colour, dimmed while pressed. The size
 * hint and the painting add up the same parts, so a change to one needs the same change in the
 * other. A pointer click and the Escape shortcut both end in the clicked signal, which runs the
 * action given at construction.
 */
#include "UI/Components/Widgets/PageBackButton.h"

#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace sprylo {

namespace {
constexpr double kFontSize = TextStyle::callout;
constexpr double kGap = 3;
QFont labelFont()
{
    return Fonts::system(kFontSize, QFont::Medium);
}
} // namespace

PageBackButton::PageBackButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setFont(labelFont());
    setToolTip(QStringLiteral("Back to ") + title);
    setAccessibleName(QStringLiteral("Back to ") + title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new PointingHandCursor(this);
    connect(this, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut answers wherever the focus is in the window, so the handler first checks that
    // the button is enabled and visible.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isEnabled() && isVisible())
            click();
    });
}

QSize PageBackButton::sizeHint() const
{
    const QFontMetricsF m(font());
    // Must match paintEvent, which starts the text at side + kGap. Rounding up keeps a fractional
    // width from being cut: 61.2 becomes 62, plus 2 spare.
    const double w = Symbol::boxSide(kFontSize) + kGap + m.horizontalAdvance(text());
    return QSize(static_cast<int>(std::ceil(w)) + 2, static_cast<int>(std::ceil(m.height())) + 4);
}

void PageBackButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    QColor color = SystemColor::secondary(a);
    if (isDown())
        color = withOpacity(color, 0.6);
    const double side = Symbol::boxSide(kFontSize);
    const QRectF r = rect();
    Symbol::paint(p, QRectF(r.left(), r.center().y() - side / 2, side, side), QStringLiteral("chevron.left"), color);
    p.setPen(color);
    p.setFont(font());
    p.drawText(r.adjusted(side + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace sprylo
