#include "MenuBar/StatusPopover.h"

#include "Core/ByteFormat.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// One reading of the vitals row: its symbol and its text, with a tooltip.
QWidget* vitalsReading(const QString& symbol, QLabel*& text, const QString& toolTip, QWidget* parent)
{
    const QFont font = Fonts::withTabularDigits(Fonts::system(11));
    auto* reading = new QWidget(parent);
    auto* row = new QHBoxLayout(reading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SymbolView(symbol, 11, ColorRoles::secondary(), reading));
    text = new TextLabel(QString(), font, ColorRoles::secondary(), reading);
    row->addWidget(text);
    reading->setToolTip(toolTip);
    return reading;
}

} // namespace

bool StatusPopover::vitalsAreHigh(std::optional<double> cpuPercent, std::optional<double> chipCelsius)
{
    return (cpuPercent && *cpuPercent >= highCpuPercent) || (chipCelsius && *chipCelsius >= highChipCelsius);
}

StatusPopover::StatusPopover(SystemVitals* vitals, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_vitals(vitals)
    , m_level(new QLabel(this))
    , m_used(new QLabel(this))
    , m_swap(new QLabel(this))
    , m_open(new QPushButton(QStringLiteral("Open Sprylo"), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Sprylo"));
    ControlPalette::follow(this);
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

    m_vitals->setParent(this);
    m_vitalsRow = new QWidget(this);
    auto* vitalsLine = new QHBoxLayout(m_vitalsRow);
    vitalsLine->setContentsMargins(0, 4, 0, 0);
    vitalsLine->setSpacing(10);
    m_cpu = vitalsReading(QStringLiteral("cpu"), m_cpuText,
                          QStringLiteral("How busy all the cores were over the last two seconds."), m_vitalsRow);
    m_vitalsSeparator = new TextLabel(QStringLiteral("·"), Fonts::system(11), ColorRoles::tertiary(), m_vitalsRow);
    m_chip = vitalsReading(QStringLiteral("thermometer.medium"), m_chipText,
                           QStringLiteral("The hottest sensor on the chip."), m_vitalsRow);
    vitalsLine->addStretch();
    vitalsLine->addWidget(m_cpu);
    vitalsLine->addWidget(m_vitalsSeparator);
    vitalsLine->addWidget(m_chip);
    vitalsLine->addStretch();
    column->addWidget(m_vitalsRow);
    connect(m_vitals, &SystemVitals::cpuPercentChanged, this, &StatusPopover::updateVitals);
    connect(m_vitals, &SystemVitals::chipCelsiusChanged, this, &StatusPopover::updateVitals);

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
    m_hasSnapshot = snapshot.has_value();
    updateVitals();
    adjustSize();
}

void StatusPopover::updateVitals()
{
    const std::optional<double> cpu = m_vitals->cpuPercent();
    const std::optional<double> chip = m_vitals->chipCelsius();
    // A reading that is not a number is left out, like an absent one.
    const bool hasCpu = cpu && std::isfinite(*cpu);
    const bool hasChip = chip && std::isfinite(*chip);
    const bool shows = m_hasSnapshot && vitalsAreHigh(hasCpu ? cpu : std::nullopt, hasChip ? chip : std::nullopt);
    m_cpuText->setText(hasCpu ? QStringLiteral("CPU %1%").arg(std::lround(*cpu)) : QString());
    m_chipText->setText(hasChip ? QStringLiteral("Chip %1 °C").arg(std::lround(*chip)) : QString());
    m_cpu->setVisible(hasCpu);
    m_chip->setVisible(hasChip);
    m_vitalsSeparator->setVisible(hasCpu && hasChip);
    if (m_vitalsRow->isVisibleTo(this) != shows) {
        m_vitalsRow->setVisible(shows);
        adjustSize();
    }
    m_vitalsRow->setAccessibleName(vitalsText());
}

QString StatusPopover::vitalsText() const
{
    if (!m_vitalsRow->isVisibleTo(this))
        return {};
    QStringList parts;
    if (m_cpu->isVisibleTo(this))
        parts << m_cpuText->text();
    if (m_chip->isVisibleTo(this))
        parts << m_chipText->text();
    return parts.join(QStringLiteral(" · "));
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

void StatusPopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_vitals->follow();
}

void StatusPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_vitals->stop();
    Q_EMIT closed();
}

} // namespace sprylo
