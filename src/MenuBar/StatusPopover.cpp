#include "MenuBar/StatusPopover.h"

#include "Core/ByteFormat.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

StatusPopover::StatusPopover(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_level(new QLabel(this))
    , m_used(new QLabel(this))
    , m_swap(new QLabel(this))
    , m_open(new QPushButton(QStringLiteral("Open Sprylo"), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Sprylo"));
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Sprylo"), this);
    heading->setFont(Fonts::system(Fonts::title3, QFont::DemiBold));
    column->addWidget(heading);
    m_level->setFont(Fonts::system(Fonts::body, QFont::Medium));
    for (QLabel* label : {m_used, m_swap})
        label->setFont(Fonts::withTabularDigits(Fonts::system(Fonts::body)));
    column->addWidget(m_level);
    column->addWidget(m_used);
    column->addWidget(m_swap);
    column->addSpacing(6);
    column->addWidget(m_open, 0, Qt::AlignLeft);
    connect(m_open, &QPushButton::clicked, this, [this] { Q_EMIT openRequested(AppDestination::home); });
    setSnapshot(std::nullopt);
}

void StatusPopover::setSnapshot(const std::optional<MemorySnapshot>& snapshot)
{
    if (!snapshot) {
        m_level->setText(QStringLiteral("Reading memory statistics…"));
        m_used->clear();
        m_swap->clear();
    } else {
        m_level->setText(QStringLiteral("Memory pressure: %1 · %2%")
                             .arg(label(snapshot->pressureLevel))
                             .arg(std::llround(snapshot->pressurePercent)));
        m_used->setText(QStringLiteral("Used: ") + ByteFormat::bytes(snapshot->usedBytes()) + QStringLiteral(" of ")
                        + ByteFormat::bytes(snapshot->totalBytes));
        m_swap->setText(QStringLiteral("Swap: ") + ByteFormat::bytes(snapshot->swapUsedBytes));
    }
    m_used->setVisible(snapshot.has_value());
    m_swap->setVisible(snapshot.has_value());
    adjustSize();
}

QString StatusPopover::readingsText() const
{
    QStringList lines {m_level->text()};
    for (QLabel* label : {m_used, m_swap})
        if (!label->text().isEmpty())
            lines << label->text();
    return lines.join(QLatin1Char('\n'));
}

QRect StatusPopover::placement(const QRect& icon, const QPoint& cursor, const QRect& available, const QSize& size)
{
    const QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(cursor, QSize(1, 1));
    constexpr int gap = 4;
    const bool below = anchor.center().y() < available.center().y();
    int x = anchor.center().x() - size.width() / 2;
    int y = below ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void StatusPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = Appearance::of(this);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Shapes::continuousRoundedRect(body, 12);
    painter.fillPath(shape, Palette::surface.resolve(appearance));
    painter.setPen(QPen(SystemColor::separator(appearance), 1));
    painter.drawPath(shape);
}

void StatusPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

} // namespace sprylo
