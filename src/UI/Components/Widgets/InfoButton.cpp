/*
 * Draws a symbol button whose click toggles an explanation in a popup. Clicks reach setShown
 * through toggle, and m_shown records whether the popup is open. The popup can also close by
 * itself, so its closed signal feeds back into m_shown; otherwise the next click would try to
 * close instead of open.
 */
#include "UI/Components/Widgets/InfoButton.h"

#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/Components/Widgets/PopoverFrame.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

namespace {

constexpr int kPopoverTextWidth = 260;
constexpr int kPopoverPadding = 12;

// The explanation's popup: closes itself on an outside click and reports it.
class Popover : public PopoverFrame {
public:
    // The text is copied into a label here, so an open popup keeps its wording when the button's
    // text changes.
    Popover(const QString& text, QWidget* owner)
        : PopoverFrame(owner)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
        layout->setSpacing(Spacing::xxs);
        auto* label = new TextLabel(text, Fonts::system(TextStyle::callout), ColorRoles::primary(), this);
        label->setWrapping(true);
        label->setFixedWidth(kPopoverTextWidth);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(label);
    }
};

} // namespace

InfoButton::InfoButton(const QString& text, const QString& subject, double size, QWidget* parent)
    : QAbstractButton(parent)
    , m_text(text)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(text);
    setAccessibleName(subject.isEmpty() ? QStringLiteral("More information") : QStringLiteral("About ") + subject);
    setAccessibleDescription(text);
    setFocusPolicy(Qt::TabFocus);
    new PointingHandCursor(this);
    connect(this, &QAbstractButton::clicked, this, &InfoButton::toggle);
}

QSize InfoButton::sizeHint() const
{
    // Leaves 3 pixels around the nominal size on each side: 12 gives a side of 18.
    const int side = static_cast<int>(std::ceil(m_size + 6));
    return QSize(side, side);
}

void InfoButton::setText(const QString& text)
{
    m_text = text;
    setToolTip(text);
    setAccessibleDescription(text);
}

void InfoButton::toggle()
{
    setShown(!m_shown);
}

void InfoButton::setShown(bool shown)
{
    // Without this check a repeated request to show would build a second popup over the first.
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        auto* popover = new Popover(m_text, this);
        // With the button as context object, the connection ends when the button is destroyed, so
        // the lambda cannot touch a dead one.
        connect(popover, &PopoverFrame::closed, this, [this] { m_shown = false; });
        m_popover = popover;
        // Below the button, its arrow point on the button's bottom edge.
        popover->showBelow(this);
    } else if (m_popover) {
        // m_popover is a QPointer and turns null when the popup is deleted, hence the test before
        // closing.
        m_popover->close();
    }
}

void InfoButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = Symbol::boxSide(m_size) * 0.85;
    const QPointF c = QRectF(rect()).center();
    Symbol::paint(p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side), m_symbol, m_color(Appearance::of(this)));
}

} // namespace sprylo
