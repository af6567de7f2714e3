/*
 * Draws a turning ring from one counter: a timer moves the counter on and asks for a repaint, and
 * painting turns each spoke's distance behind it into an opacity. The show and hide events start
 * and stop the timer, so a hidden spinner causes no ticks.
 */
#include "UI/Apps/BusySpinner.h"

#include "UI/DesignSystem/Palette.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace sprylo {

BusySpinner::BusySpinner(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

QSize BusySpinner::sizeHint() const
{
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void BusySpinner::showEvent(QShowEvent*)
{
    // Asked at each show, so a changed setting counts from the next one.
    if (!Appearance::of(this).reduceMotion())
        m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = SystemColor::secondary(Appearance::of(this));
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double outer = m_size / 2, inner = outer * 0.45;
    for (int i = 0; i < 12; ++i) {
        const double angle = (i * 30.0 - 90.0) * M_PI / 180.0;
        // Steps since spoke i was the brightest; adding 12 keeps the remainder from going
        // negative. At step 0, spoke 0 has age 0 and full opacity, spoke 11 age 1 and 0.93, spoke
        // 1 age 11 and 0.23.
        const int age = (m_step - i + 12) % 12;
        QPen pen(withOpacity(c, 1.0 - age * 0.07), std::max(1.5, m_size / 10), Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(centre + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                   centre + QPointF(std::cos(angle) * outer * 0.9, std::sin(angle) * outer * 0.9));
    }
}

} // namespace sprylo
