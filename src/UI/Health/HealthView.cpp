/*
 * Builds the health page and keeps it in step with HealthEngine. Free functions turn one reading
 * into a finished card, and the view replaces cards instead of editing them when the engine
 * signals a change. The thermal card goes straight below the page heading, battery and drive share
 * a row under it, and an empty state stands in when a finished load brought none of the three.
 * Showing the page asks for a first full read if there was none; following the sensors starts
 * after that and is given up when the page is hidden.
 */
#include "UI/Health/HealthView.h"

#include "Core/ByteFormat.h"
#include "Health/HealthEngine.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/StatusPill.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprylo {

namespace {

constexpr double cardPadding = 16;
constexpr double cardRadius = 14;
constexpr int cardSpacing = 14;
constexpr int tileMinimumWidth = 150;
constexpr int tileSpacing = 10;

// The references returned here point at the palette's constants, which last as long as the
// program, so a caller may keep one.
const PaletteColor& levelColor(HealthLevel level)
{
    switch (level) {
    case HealthLevel::good: return Palette::normal;
    case HealthLevel::attention: return Palette::warning;
    case HealthLevel::poor: return Palette::critical;
    }
    return Palette::normal;
}

const PaletteColor& conditionColor(ThermalCondition condition)
{
    switch (condition) {
    case ThermalCondition::nominal: return Palette::normal;
    case ThermalCondition::fair: return Palette::warning;
    // These two share a colour, so only the pill's word and the sentence below it tell them apart.
    case ThermalCondition::serious:
    case ThermalCondition::critical: return Palette::critical;
    }
    return Palette::normal;
}

// Uses the default locale's digit grouping: 12345 reads 12,345 in US English.
QString grouped(qlonglong value)
{
    return QLocale().toString(value);
}

// For whole sentences: the page has no horizontal scroll bar, so long text has to break into
// lines.
TextLabel* wrapping(const QString& text, double size, ColorRole color = ColorRoles::primary())
{
    auto* label = new TextLabel(text, Fonts::system(size), std::move(color));
    label->setWrapping(true);
    return label;
}

// A card of the page: its parts 14 apart, in the shared card.
struct CardFrame {
    // Members are initialised in this order, and the layout needs content to exist already. The
    // frame is only a helper on the builder's stack: it deletes nothing, and the builder fills
    // layout and returns card.
    QWidget* content = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(content);
    Card* card = nullptr;

    explicit CardFrame(const QString& name)
    {
        layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        layout->setSpacing(cardSpacing);
        card = new Card(content, cardPadding, cardRadius);
        card->setObjectName(name);
    }
};

// The symbol, the title, an optional explanation, and an accessory at the trailing end.
QWidget* cardHeading(const QString& symbol, const QString& title, const QString& info, QWidget* accessory)
{
    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::s);
    auto* icon = new SymbolView(symbol, 14, ColorRoles::secondary());
    // The icon only decorates the title beside it, so it gets no name of its own.
    icon->setAccessibleName(QString());
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titleLabel = new TextLabel(title, Fonts::system(TextStyle::headline, QFont::DemiBold), ColorRoles::primary());
    titleLabel->setElided(true);
    titleLabel->setAccessibleDescription(QStringLiteral("Heading"));
    row->addWidget(titleLabel, 0, Qt::AlignVCenter);
    if (!info.isEmpty())
        row->addWidget(new InfoButton(info, title, 11), 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Null when a drive has no verdict to show; the heading then ends with the stretch.
    if (accessory)
        row->addWidget(accessory, 0, Qt::AlignVCenter);
    return heading;
}

// Label at the leading end, value at the trailing end, and both joined as the row's accessible
// name, such as "Power, Charging".
QWidget* detailRow(const QString& label, const QString& value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->addWidget(new TextLabel(label, Fonts::system(TextStyle::callout), ColorRoles::secondary()));
    layout->addStretch(1);
    layout->addWidget(new TextLabel(value, Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::primary()));
    row->setAccessibleName(label + QStringLiteral(", ") + value);
    return row;
}

// A detail row with a bar below it. The fraction is passed on as given, not clamped: 1100 cycles
// of 1000 arrive as 1.1. A value that isn't finite keeps the usual colour.
QWidget* meterRow(const QString& label, const QString& value, double fraction)
{
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(Spacing::xxs);
    layout->addWidget(detailRow(label, value));
    // The thin bar under the row turns to the warning colour from 90 %.
    const bool warning = std::isfinite(fraction) && fraction >= 0.9;
    // The usual colour is a function of the appearance, so it isn't fixed when the row is built.
    // The opacities multiply: secondary text at 0.62 in light ends at 0.372.
    layout->addWidget(new MeterBar(fraction, warning ? ColorRoles::of(Palette::warning) : ColorRole([](Appearance a) {
                                       return withOpacity(SystemColor::secondary(a), 0.6);
                                   }),
                                   MeterBar::Style {.barHeight = 5, .track = ColorRoles::primary(0.08)}));
    return row;
}

// The layout comes back without a parent, so the caller must either add it to a card's layout or
// delete it.
QVBoxLayout* rowsLayout()
{
    auto* rows = new QVBoxLayout;
    rows->setSpacing(Spacing::s);
    return rows;
}

// The fraction sets the gauge and value is the text that goes with it, so a caller must derive
// both from the same number. The accessibility value says in words what the short text and caption
// mean together.
InstrumentGauge* dial(double fraction, const PaletteColor& color, const QString& value, const QString& caption,
                      const QString& accessibilityValue)
{
    auto* gauge = new InstrumentGauge(fraction, ColorRoles::of(color), value, caption, accessibilityValue, 9, true, false,
                                      InstrumentGauge::Style::dial);
    // The fixed size leaves the rest of the row's width to the sentence beside the dial.
    gauge->setFixedSize(124, 124);
    return gauge;
}

// One component's temperature on a faint tile.
class TemperatureTile : public QWidget {
public:
    explicit TemperatureTile(const TemperatureReading& reading)
    {
        setObjectName(QStringLiteral("temperatureTile"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(Spacing::m, Spacing::m, Spacing::m, Spacing::m);
        layout->setSpacing(Spacing::xxxs);
        layout->addWidget(new TextLabel(reading.component, Fonts::system(TextStyle::footnote), ColorRoles::secondary()));
        // The colour follows the exact reading, the text the rounded one: 84.6 shows as 85 °C in
        // the primary colour, while 85.0 has the warning colour. From 100 the critical colour
        // takes over.
        const ColorRole color = reading.celsius >= 100 ? ColorRoles::of(Palette::critical)
            : reading.celsius >= 85                    ? ColorRoles::of(Palette::warning)
                                                       : ColorRoles::primary();
        const QString value = QString::number(std::lround(reading.celsius)) + QStringLiteral(" °C");
        m_value = new TextLabel(value, Fonts::withTabularDigits(Fonts::system(TextStyle::figure, QFont::DemiBold)), color);
        m_value->setObjectName(QStringLiteral("temperatureValue"));
        layout->addWidget(m_value);
        setAccessibleName(reading.component + QStringLiteral(", ") + value);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at each paint, so a tile follows a change of appearance without
        // being rebuilt. Primary text has its own opacity, so in light 0.85 times 0.04 leaves a
        // fill of 0.034.
        p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 9), withOpacity(SystemColor::primary(Appearance::of(this)), 0.04));
    }

private:
    TextLabel* m_value;
};

// Tiles in as many columns of at least 150 as the width holds, 10 apart.
class TemperatureGrid : public QWidget {
public:
    explicit TemperatureGrid(const QList<TemperatureReading>& readings)
        : m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        m_grid->setHorizontalSpacing(tileSpacing);
        m_grid->setVerticalSpacing(tileSpacing);
        for (const TemperatureReading& reading : readings)
            m_tiles << new TemperatureTile(reading);
        // Puts the tiles into the layout, which also makes this widget their parent. One column
        // serves until the first resize tells the real width.
        place(1);
    }

    // n columns need n × 150 + (n − 1) × 10 pixels, so n is (width + 10) / 160 rounded down: a
    // width of 309 gives 1 and 310 gives 2. The floor of 1 covers widths below a single tile and
    // keeps place() from dividing by zero.
    static int columnsFor(int width) { return std::max(1, (width + tileSpacing) / (tileMinimumWidth + tileSpacing)); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place(columnsFor(width()));
    }

private:
    void place(int columns)
    {
        // A drag of the window edge brings many resizes, but only a new column count needs the
        // tiles laid out again.
        if (columns == m_columns)
            return;
        m_columns = columns;
        // removeWidget() takes a tile out of the layout without deleting it, so the same tiles are
        // added again below.
        for (QWidget* tile : std::as_const(m_tiles))
            m_grid->removeWidget(tile);
        // QGridLayout doesn't drop columns that have become empty. Going from 4 columns to 2,
        // columns 2 and 3 would keep their stretch and hold half the width blank.
        for (int i = 0; i < m_grid->columnCount(); ++i)
            m_grid->setColumnStretch(i, 0);
        // Fills row by row, counting from 0: with 3 columns, tile 4 lands in row 1, column 1.
        for (int i = 0; i < m_tiles.size(); ++i)
            m_grid->addWidget(m_tiles[i], i / columns, i % columns);
        for (int i = 0; i < columns; ++i)
            m_grid->setColumnStretch(i, 1);
    }

    QGridLayout* m_grid;
    QList<QWidget*> m_tiles;
    // Matches no real column count, so the first call of place() does its work.
    int m_columns = 0;
};

// Builds the card from one snapshot and keeps no link to it; updateThermal() makes a new card when
// the snapshot changes. The heading and sentence need only the condition, so they appear even when
// there are no temperatures or fan speeds.
QWidget* makeThermalCard(const ThermalSnapshot& thermal)
{
    CardFrame frame(QStringLiteral("thermalCard"));
    frame.layout->addWidget(
        cardHeading(QStringLiteral("thermometer.medium"), QStringLiteral("Temperatures"), QString(),
                    new StatusPill(HealthView::conditionPill(thermal.condition), conditionColor(thermal.condition))));
    frame.layout->addWidget(wrapping(HealthView::conditionSentence(thermal.condition), 12.5));
    if (!thermal.temperatures.isEmpty()) {
        frame.layout->addWidget(new TemperatureGrid(thermal.temperatures));
    } else {
        // This row takes the place of the grid; the info button tells the reader that the
        // condition above doesn't depend on these temperatures.
        auto* unavailable = new QHBoxLayout;
        unavailable->setSpacing(Spacing::xxs);
        unavailable->addWidget(new TextLabel(QStringLiteral("Temperatures aren’t available on this computer."),
                                             Fonts::system(TextStyle::callout), ColorRoles::secondary()));
        unavailable->addWidget(new InfoButton(QStringLiteral("The status above comes from the system itself and is still current."),
                                              QStringLiteral("temperatures"), 11));
        unavailable->addStretch(1);
        frame.layout->addLayout(unavailable);
    }
    {
        auto* fans = new QWidget;
        fans->setObjectName(QStringLiteral("fanLine"));
        auto* row = new QHBoxLayout(fans);
        row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        row->setSpacing(Spacing::s);
        row->addWidget(new SymbolView(QStringLiteral("fan"), 11.5, ColorRoles::secondary()), 0, Qt::AlignVCenter);
        // No value and an empty list differ: the first means the speeds can't be read, the second
        // that the computer has no fans. The test for no value must come first, since the other
        // two branches dereference it.
        const QString text = !thermal.fans ? QStringLiteral("Fan speeds aren\u2019t available on this computer.")
            : thermal.fans->isEmpty()      ? QStringLiteral("No fans, so heavy work may slow it down sooner.")
                                           : HealthView::fanLine(*thermal.fans);
        auto* label = new TextLabel(text, Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::secondary());
        label->setWrapping(true);
        row->addWidget(label, 1);
        frame.layout->addWidget(fans);
    }
    return frame.card;
}

QWidget* makeBatteryCard(const BatteryHealth& battery)
{
    CardFrame frame(QStringLiteral("batteryCard"));
    // One level colours both the pill and the dial, so the two agree.
    const PaletteColor& color = levelColor(battery.level());
    frame.layout->addWidget(cardHeading(QStringLiteral("battery.75percent"), QStringLiteral("Battery"), QString(),
                                        new StatusPill(battery.conditionLabel(), color)));
    auto* middle = new QHBoxLayout;
    middle->setSpacing(Spacing::xxl);
    const QString percent = QString::number(battery.maximumCapacityPercent);
    // The dial takes a fraction and the texts take the percentage: 87 gives 0.87, "87%" and "87
    // percent of original capacity".
    middle->addWidget(dial(battery.maximumCapacityPercent / 100.0, color, percent + QStringLiteral("%"),
                           QStringLiteral("Capacity"), percent + QStringLiteral(" percent of original capacity")),
                      0, Qt::AlignVCenter);
    middle->addWidget(wrapping(battery.summary(), 12.5), 1, Qt::AlignVCenter);
    frame.layout->addLayout(middle);

    QVBoxLayout* rows = rowsLayout();
    // A battery whose driver gives no count shows no cycles rather than 0.
    if (battery.cycleCount && battery.designCycleCount) {
        // The division is done in double, as whole numbers would give 0 for any count below the
        // design. 450 of 1000 fills 0.45 of the bar, and 900 reaches meterRow()'s warning colour.
        // A design count of 0 gives an empty bar instead of a division by zero.
        const int design = *battery.designCycleCount;
        rows->addWidget(meterRow(QStringLiteral("Charge cycles"),
                                 grouped(*battery.cycleCount) + QStringLiteral(" of ") + grouped(design),
                                 design > 0 ? double(*battery.cycleCount) / design : 0.0));
    } else if (battery.cycleCount) {
        // Without a design count there is nothing to measure against, so the count stands alone
        // without a bar.
        rows->addWidget(detailRow(QStringLiteral("Charge cycles"), grouped(*battery.cycleCount)));
    }
    if (battery.temperatureCelsius)
        rows->addWidget(detailRow(QStringLiteral("Temperature"),
                                  QLocale().toString(*battery.temperatureCelsius, 'f', 1) + QStringLiteral(" °C")));
    // Not charging covers both a battery in use and one already full, so the text names both.
    rows->addWidget(detailRow(QStringLiteral("Power"),
                              battery.isCharging ? QStringLiteral("Charging") : QStringLiteral("On battery or full")));
    frame.layout->addLayout(rows);
    return frame.card;
}

QWidget* makeDriveCard(const DriveHealth& drive)
{
    CardFrame frame(QStringLiteral("driveCard"));
    const std::optional<HealthLevel> level = drive.level();
    // No verdict, no pill: a model alone says nothing of health.
    StatusPill* pill = nullptr;
    // A status reported by the drive is shown in its own words, with the level giving only the
    // colour, or good if there is no level. Without a status, the level gives both the word and
    // the colour.
    if (drive.smartStatus)
        pill = new StatusPill(*drive.smartStatus, levelColor(level.value_or(HealthLevel::good)));
    else if (level)
        pill = new StatusPill(*level == HealthLevel::good ? QStringLiteral("Healthy") : QStringLiteral("Check"),
                              levelColor(*level));
    const QString kind = drive.kindName();
    // Only a hard disk gets the explanation about slow swapping; the other kinds get the one about
    // sparing writes.
    const bool spinning = drive.kind == DriveHealth::Kind::hardDisk;
    frame.layout->addWidget(cardHeading(
        QStringLiteral("internaldrive"), drive.model ? kind + QStringLiteral(" · ") + *drive.model : kind,
        spinning ? QStringLiteral(
            "Swapping to a spinning disk is slow, so where the system swaps to it, keeping memory pressure low keeps apps responsive.")
                 : QStringLiteral("Where the system swaps to this disk, keeping memory pressure low also spares it writes."),
        pill));
    auto* middle = new QHBoxLayout;
    middle->setSpacing(Spacing::xxl);
    if (drive.percentageUsed) {
        // The drive counts life used and the dial shows life left: 7 used gives 93. A count above
        // 100, such as 120, would give −20 and is held at 0.
        const int left = std::max(0, 100 - *drive.percentageUsed);
        const QString text = QString::number(left);
        middle->addWidget(dial(left / 100.0, levelColor(level.value_or(HealthLevel::good)), text + QStringLiteral("%"),
                               QStringLiteral("Life left"), text + QStringLiteral(" percent of rated life left")),
                          0, Qt::AlignVCenter);
    }
    middle->addWidget(wrapping(drive.summary(), 12.5), 1, Qt::AlignVCenter);
    frame.layout->addLayout(middle);

    QVBoxLayout* rows = rowsLayout();
    if (drive.bytesWritten) {
        // The largest int64_t, 2^63 − 1, has no exact double and becomes 2^63 here, one more than
        // the integer can hold.
        const double largest = double(std::numeric_limits<int64_t>::max());
        // The count is a floating-point value: the fraction is dropped, and a negative or huge
        // figure is brought into range before the conversion to an integer.
        const double bytes = std::clamp(std::floor(*drive.bytesWritten), 0.0, largest);
        // At the upper limit the integer maximum is passed directly, because converting the double
        // would give 2^63, one too many.
        rows->addWidget(
            detailRow(QStringLiteral("Data written"),
                      ByteFormat::diskBytes(bytes >= largest ? uint64_t(std::numeric_limits<int64_t>::max()) : uint64_t(bytes))));
    }
    if (drive.powerOnHours)
        rows->addWidget(detailRow(QStringLiteral("Powered on"), grouped(*drive.powerOnHours) + QStringLiteral(" hours")));
    if (drive.availableSparePercent)
        rows->addWidget(
            detailRow(QStringLiteral("Spare blocks"), QString::number(*drive.availableSparePercent) + QStringLiteral("%")));
    // A drive may give none of these three figures. A layout that is never added has no parent to
    // delete it, so it is deleted here.
    if (rows->count() > 0)
        frame.layout->addLayout(rows);
    else
        delete rows;
    return frame.card;
}

} // namespace

// Builds the fixed parts of the page once; only the cards come and go later. The engine is kept by
// reference, so it must outlive the view.
HealthView::HealthView(HealthEngine& health, QWidget* parent)
    : QWidget(parent)
    , m_health(health)
{
    setObjectName(QStringLiteral("healthView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, and this is what brings resizes to TemperatureGrid so
    // that it can change its number of columns.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    column->setSpacing(Spacing::section);
    // This heading is item 0 of the column. updateThermal() inserts its card at index 1, so a
    // widget added before or right after the heading would need that index changed too.
    column->addWidget(new SectionHeader(
        QStringLiteral("Health"), QStringLiteral("Your battery, disk and temperatures, read from your computer’s own sensors.")));
    // Holds the battery and drive cards side by side. It stays in the column for good, while
    // updateCards() fills it and hides it when there is neither.
    m_lowerRow = new QWidget;
    m_lowerLayout = new QHBoxLayout(m_lowerRow);
    m_lowerLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_lowerLayout->setSpacing(Spacing::xxl);
    column->addWidget(m_lowerRow);
    m_empty = new EmptyStateView(QStringLiteral("questionmark.circle"), QStringLiteral("No health readings"),
                                 QStringLiteral("This computer didn’t report battery, drive or temperature details."),
                                 ColorRoles::secondary());
    m_empty->setObjectName(QStringLiteral("emptyState"));
    column->addWidget(m_empty);
    // Takes the spare height, so that on a tall window the cards stay together at the top.
    column->addStretch(1);
    scroll->setWidget(m_column);
    // The page's own colour shows through (the scroll area would fill its content).
    m_column->setAutoFillBackground(false);

    // Each reading's signal updates its cards and the empty state. updateEmptyState() asks the
    // engine and not the cards, so it doesn't matter which slot runs first.
    connect(&m_health, &HealthEngine::thermalChanged, this, &HealthView::updateThermal);
    connect(&m_health, &HealthEngine::batteryChanged, this, &HealthView::updateCards);
    connect(&m_health, &HealthEngine::driveChanged, this, &HealthView::updateCards);
    connect(&m_health, &HealthEngine::thermalChanged, this, &HealthView::updateEmptyState);
    connect(&m_health, &HealthEngine::batteryChanged, this, &HealthView::updateEmptyState);
    connect(&m_health, &HealthEngine::driveChanged, this, &HealthView::updateEmptyState);
    connect(&m_health, &HealthEngine::hasLoadedChanged, this, &HealthView::updateEmptyState);
    // Covers a page opened before the first read was in: showEvent() returned without following,
    // so following starts here when loading ends. A page hidden by then waits for its next
    // showEvent().
    connect(&m_health, &HealthEngine::hasLoadedChanged, this, [this] {
        if (isVisible() && !m_follow)
            startFollowing();
    });
    // The signals only tell of later changes, so whatever the engine already holds is shown here.
    // This comes last because the three calls use the column, the lower row and the empty state
    // made above.
    updateThermal();
    updateCards();
    updateEmptyState();
}

QString HealthView::conditionPill(ThermalCondition condition)
{
    switch (condition) {
    case ThermalCondition::nominal: return QStringLiteral("Normal");
    case ThermalCondition::fair: return QStringLiteral("Warm");
    case ThermalCondition::serious: return QStringLiteral("Hot");
    case ThermalCondition::critical: return QStringLiteral("Critical");
    }
    // Reached only by a value outside the enumeration, which gets an empty text.
    return {};
}

QString HealthView::conditionSentence(ThermalCondition condition)
{
    switch (condition) {
    case ThermalCondition::nominal: return QStringLiteral("Running cool. The system isn’t limiting performance.");
    case ThermalCondition::fair: return QStringLiteral("Warm. The system may start easing off background work.");
    case ThermalCondition::serious:
        return QStringLiteral("Hot. The system is slowing the chip to cool it, so everything feels slower.");
    case ThermalCondition::critical: return QStringLiteral("Very hot. The system is slowing the chip heavily to protect it.");
    }
    return {};
}

// Fans are numbered from 0 in the reading and from 1 on screen. In US English, fan 0 at 1234.9 rpm
// with a maximum of 5000 reads "Fan 1: 1,234 rpm of 5,000 max". A fan without a maximum ends after
// "rpm", and an empty list gives an empty text.
QString HealthView::fanLine(const QList<FanReading>& fans)
{
    // The fraction is cut off, not rounded. Infinity and NaN have no integer form, so they show as
    // a dash instead of being converted.
    const auto speed = [](double rpm) { return std::isfinite(rpm) ? grouped(qlonglong(std::trunc(rpm))) : QStringLiteral("–"); };
    QStringList parts;
    for (const FanReading& fan : fans) {
        QString part = QStringLiteral("Fan ") + QString::number(fan.index + 1) + QStringLiteral(": ") + speed(fan.rpm)
            + QStringLiteral(" rpm");
        if (fan.maximumRPM)
            part += QStringLiteral(" of ") + speed(*fan.maximumRPM) + QStringLiteral(" max");
        parts << part;
    }
    return parts.join(QStringLiteral("  ·  "));
}

void HealthView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_health.hasLoaded()) {
        // The sensors are followed once the first full read is in.
        if (!m_health.isRefreshing())
            m_health.refreshAll();
        // The hasLoadedChanged handler set up in the constructor takes over from here once the
        // read is done.
        return;
    }
    startFollowing();
}

void HealthView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Also runs for a page hidden before following began, when there is nothing to delete. The
    // next showEvent() starts following anew, which needs m_follow to test as null by then.
    delete m_follow;
}

// Reached both from showEvent() and from the end of the first load; the test keeps a second call
// from asking for another follower.
void HealthView::startFollowing()
{
    if (!m_follow)
        m_follow = m_health.followSensors(this);
}

void HealthView::updateThermal()
{
    const std::optional<ThermalSnapshot>& thermal = m_health.thermal();
    // An unchanged snapshot keeps its card, which spares the page a rebuild. The second half
    // checks that a card exists exactly when there is a reading.
    if (thermal == m_shownThermal && (m_thermalCard != nullptr) == thermal.has_value())
        return;
    m_shownThermal = thermal;
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    // The old card is kept aside until the new one is in place. For a moment both are in the
    // column, the new one at index 1 and the old one pushed to 2; deleting the old one then takes
    // it out of the layout.
    QWidget* replaced = m_thermalCard;
    m_thermalCard = thermal ? makeThermalCard(*thermal) : nullptr;
    if (m_thermalCard)
        column->insertWidget(1, m_thermalCard);
    delete replaced;
}

// Runs for a battery or a drive signal and rebuilds both cards either way, without comparing them
// to what is shown.
void HealthView::updateCards()
{
    // Deleting a widget also takes it out of its layout. Both pointers dangle until they are set
    // again just below, so nothing may read them in between.
    delete m_batteryCard;
    delete m_driveCard;
    m_batteryCard = m_health.battery() ? makeBatteryCard(*m_health.battery()) : nullptr;
    m_driveCard = m_health.drive() ? makeDriveCard(*m_health.drive()) : nullptr;
    // Battery comes first, then drive. Equal stretch gives each half the width, or the whole row
    // to a card on its own, and the top alignment lets each keep its own height.
    for (QWidget* card : {m_batteryCard, m_driveCard})
        if (card)
            m_lowerLayout->addWidget(card, 1, Qt::AlignTop);
    // A hidden widget takes neither room nor spacing in a box layout, so an empty row leaves no
    // gap on the page.
    m_lowerRow->setVisible(m_batteryCard || m_driveCard);
}

void HealthView::updateEmptyState()
{
    // Until the first load ends, a missing reading only means it isn't known yet, so the message
    // waits for hasLoaded(). After that, any one of the three readings is enough to hide it.
    m_empty->setVisible(m_health.hasLoaded() && !m_health.battery() && !m_health.drive() && !m_health.thermal());
}

} // namespace sprylo
