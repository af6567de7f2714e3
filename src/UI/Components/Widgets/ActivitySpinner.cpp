#include "UI/Components/Widgets/ActivitySpinner.h"

#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/FocusOrder.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace sprylo {

namespace {
constexpr int spokes = 12;
}

ActivitySpinner::ActivitySpinner(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        // A step on a card's plain middle fills its square with the card's
        // colour itself: a dozen times a second, none of the widgets under
        // it (the card, the page, the window) is drawn again.
        Card::takeOwnBackdrop(this);
        update();
    });
}

void ActivitySpinner::standIn(QWidget* control, const QString& name)
{
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(name);
    FocusOrder::pairStandIn(control, this);
}

QSize ActivitySpinner::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void ActivitySpinner::showEvent(QShowEvent*)
{
    if (!Appearance::of(this).reduceMotion())
        m_timer->start();
}

void ActivitySpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    // The spinner turns a dozen times a second for as long as work runs:
    // each step is drawn once, where it stands within a pixel, and again
    // only when the colour, the screen's scale or that place changes.
    const Appearance appearance = Appearance::of(this);
    const QColor color = SystemColor::secondary(appearance);
    const qreal scale = devicePixelRatioF();
    const QPointF corner = QRectF(rect()).center() - QPointF(m_size / 2, m_size / 2);
    const QPoint cell(int(std::floor(corner.x())), int(std::floor(corner.y())));
    const QPointF within = corner - QPointF(cell);
    if (m_frames.isEmpty() || m_framesColor != color || m_framesScale != scale || m_framesWithin != within) {
        m_frames.clear();
        m_framesColor = color;
        m_framesScale = scale;
        m_framesWithin = within;
        const int side = static_cast<int>(std::ceil(m_size)) + 1;
        for (int step = 0; step < spokes; ++step) {
            QPixmap frame(QSize(side, side) * scale);
            frame.setDevicePixelRatio(scale);
            frame.fill(Qt::transparent);
            QPainter fp(&frame);
            paint(fp, QRectF(within, QSizeF(m_size, m_size)), step, color);
            fp.end();
            m_frames.append(frame);
        }
    }
    QPainter p(this);
    if (!Card::paintOwnBackdrop(this, p, appearance))
        return;
    p.drawPixmap(cell, m_frames.at(m_step));
}

void ActivitySpinner::paint(QPainter& p, const QRectF& box, int step, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    const double size = std::min(box.width(), box.height());
    const double outer = size / 2;
    const double inner = outer * 0.45;
    const double width = std::max(1.5, size / 9);
    for (int i = 0; i < spokes; ++i) {
        const int age = (step - i + spokes) % spokes;
        QColor c = color;
        c.setAlphaF(color.alphaF() * (1.0 - 0.75 * age / double(spokes - 1)));
        QPen pen(c, width, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const double angle = 2 * M_PI * i / spokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        p.drawLine(centre + direction * inner, centre + direction * (outer - width / 2));
    }
    p.restore();
}

} // namespace sprylo
