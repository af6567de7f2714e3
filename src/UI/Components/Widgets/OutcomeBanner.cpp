/*
 * Shows an outcome as a tinted row of badge, selectable message and dismiss button. The button
 * and, for a success, a single-shot timer both end in the dismissed signal; the banner does not
 * remove itself then, but waits for its owner to call discard. Show and hide events start and stop
 * the timer, which does not exist for a problem, so each use of it checks for null.
 */
#include "UI/Components/Widgets/OutcomeBanner.h"

#include "UI/Components/Widgets/CloseButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace sprylo {

namespace {

PaletteColor tintOf(bool success)
{
    return success ? Palette::normal : Palette::critical;
}

// The round badge: a white symbol on a circle of the tint.
class Badge : public QWidget {
public:
    Badge(bool success, QWidget* parent)
        : QWidget(parent)
        , m_success(success)
    {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The tint is resolved at each paint, so the badge does not hold on to a colour from an
        // earlier appearance.
        p.setBrush(tintOf(m_success).in(this));
        p.drawEllipse(QRectF(rect()));
        const double side = Symbol::boxSide(11);
        const QPointF c = QRectF(rect()).center();
        Symbol::paint(p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side),
                      m_success ? QStringLiteral("checkmark") : QStringLiteral("exclamationmark"), Qt::white);
    }

private:
    bool m_success;
};

} // namespace

OutcomeBanner::OutcomeBanner(const QString& message, bool isSuccess, QWidget* parent)
    : QWidget(parent)
    , m_success(isSuccess)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::l, Spacing::m, Spacing::l, Spacing::m);
    row->setSpacing(Spacing::m);

    m_badge = new Badge(isSuccess, this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    m_message = new TextLabel(message, Fonts::system(TextStyle::body), ColorRoles::primary(), this);
    m_message->setWrapping(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The message alone has a stretch factor, so it takes the spare width and keeps the dismiss
    // button at the far end.
    row->addWidget(m_message, 1, Qt::AlignVCenter);

    row->addSpacing(Spacing::s);
    m_dismiss = new CloseButton(QStringLiteral("Dismiss"), 20, 10, this);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QAbstractButton::clicked, this, &OutcomeBanner::dismissed);
    if (isSuccess) {
        m_leave = new QTimer(this);
        m_leave->setObjectName(QStringLiteral("outcomeBannerLeave"));
        m_leave->setSingleShot(true);
        m_leave->setInterval(successShownMs);
        connect(m_leave, &QTimer::timeout, this, &OutcomeBanner::dismissed);
    }

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Puts the outcome into words for assistive technology, since on screen only the tint and
    // symbol tell it: "Problem: " and then the message.
    setAccessibleName((isSuccess ? QStringLiteral("Done") : QStringLiteral("Problem")) + QStringLiteral(": ") + message);
}

void OutcomeBanner::discard()
{
    hide();
    if (m_leave)
        m_leave->stop();
    // Leaving the parent also ends its ownership, so from here the deferred delete is what frees
    // the banner.
    setParent(nullptr);
    deleteLater();
}

void OutcomeBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A further show event while the timer runs does not extend the time. After a hide, the count
    // starts over: a banner hidden after 4 of its 6 seconds gets the full 6 when shown again.
    if (m_leave && !m_leave->isActive())
        m_leave->start();
}

void OutcomeBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only time on screen counts: a banner of a page out of view waits to be seen.
    if (m_leave)
        m_leave->stop();
}

void OutcomeBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tintOf(m_success).in(this);
    const QRectF r = rect();
    p.fillPath(Shapes::continuousRoundedRect(r, 10), withOpacity(tint, 0.08));
    p.setPen(QPen(withOpacity(tint, 0.28), 1));
    p.setBrush(Qt::NoBrush);
    // A 1-wide pen straddles its path, so the outline is inset by half a point to stay inside the
    // widget, and its radius drops from 10 to 9.5 to run parallel to the fill's edge.
    p.drawPath(Shapes::continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
}

} // namespace sprylo
