/*
 * Draws two fixed-size square widgets: an icon resolved once at construction, and a spinner whose
 * angle is worked out from elapsed time at each paint. The spinner's timer merely asks for
 * repaints, and runs between its show and hide events.
 */
#include "UI/SpryloNow/SpryloNowWidgets.h"

#include "UI/Components/Widgets/AppIconView.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QPainter>

#include <cmath>

namespace sprylo {

EntryIcon::EntryIcon(const std::optional<QString>& icon, double side, QWidget* parent)
    : QWidget(parent)
{
    const int s = int(std::lround(side));
    setFixedSize(s, s);
    m_icon = AppIconView::resolve(icon);
}

void EntryIcon::paintEvent(QPaintEvent*)
{
    if (m_icon.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    m_icon.paint(&p, rect(), Qt::AlignCenter);
}

Spinner::Spinner(double side, QWidget* parent)
    : QWidget(parent)
{
    const int s = int(std::lround(side));
    setFixedSize(s, s);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
}

void Spinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const double line = std::max(2.0, width() / 10.0);
    // Inset by the full pen width, because the pen is centred on the outline and would otherwise
    // be cut at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(line, line, -line, -line);
    p.setPen(QPen(SystemColor::quaternary(a), line));
    p.drawEllipse(r);
    // Still under reduce motion: a fixed arc says "working" without turning.
    const double turn = a.reduceMotion() ? 0.0 : double(m_clock.elapsed() % 1000) / 1000.0;
    QPen arc(SystemColor::secondary(a), line, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // Qt counts sixteenths of a degree counter-clockwise from three o'clock, so the arc starts at
    // the top and turns clockwise: at 250 ms the start is 90 - 90 = 0 degrees.
    p.drawArc(r, int((90 - turn * 360) * 16), int(-100 * 16));
}

} // namespace sprylo
