/*
 * Shows the live readings in a frameless popup and keeps it beside its anchor. showAt() remembers
 * the icon, pointer and screen area, and fit() uses them again when the content changes size, both
 * through placement(). Hiding by any route sends closed().
 */
#include "MenuBar/StatusPopover.h"

#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/Popover/LivePopoverView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

StatusPopover::StatusPopover(LivePopoverView* content, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Sprylo"));
    ControlPalette::follow(this);
    setFixedWidth(popoverWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_content);
    // Queued, so the popup is measured after the content has finished its own resize.
    connect(m_content->view(), &PopoverView::contentResized, this, &StatusPopover::fit, Qt::QueuedConnection);
}

// A 24 by 24 icon at (1800, 0) on a 1920 by 1080 area, with a 360 by 500 popup: centring gives x =
// 1811 - 180 = 1631, held to 1560 by the right edge, and y = 23 + 1 + 4 = 28.
QRect StatusPopover::placement(const QRect& icon, const QPoint& cursor, const QRect& available, const QSize& size)
{
    const QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(cursor, QSize(1, 1));
    constexpr int gap = 4;
    const bool below = anchor.center().y() < available.center().y();
    int x = anchor.center().x() - size.width() / 2;
    int y = below ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow, when the popup is larger than the area.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void StatusPopover::showAt(const QRect& icon, const QPoint& cursor, const QRect& available)
{
    m_icon = icon;
    m_cursor = cursor;
    m_available = available;
    // Refresh first, then measure, then place: the position depends on the final size.
    m_content->refresh();
    adjustSize();
    setGeometry(placement(m_icon, m_cursor, m_available, size()));
    show();
    raise();
    activateWindow();
}

void StatusPopover::fit()
{
    // A hidden popup needs no fitting, since showAt() measures it anew.
    if (!isVisible())
        return;
    adjustSize();
    const QRect wanted = placement(m_icon, m_cursor, m_available, size());
    if (wanted.topLeft() != pos())
        move(wanted.topLeft());
}

void StatusPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = Appearance::of(this);
    // Half a pixel in, so the one-pixel border covers whole pixels along the straight edges.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Shapes::continuousRoundedRect(body, 12);
    painter.fillPath(shape, Palette::page.resolve(appearance));
    painter.setPen(QPen(SystemColor::separator(appearance), 1));
    painter.drawPath(shape);
}

void StatusPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

} // namespace sprylo
