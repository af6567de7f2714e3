/*
 * Builds the whole summary of a free space trend once, in the constructor; the text getters later
 * only read back what the labels hold. The sign of the change decides title, arrow, tint and
 * wording together, while the chart, the growth rows and the warning each depend on their own data
 * and are left out without it. The static helpers work out the day count and the texts from plain
 * values, so they need no widget.
 */
#include "UI/Storage/DiskTrendCard.h"

#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DiskGrowthRow.h"
#include "UI/Storage/FreeSpaceSparkline.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

namespace {

constexpr double daySeconds = 86'400;

// Whole days from one date to another, halves away from zero.
qint64 roundedDays(const QDateTime& from, const QDateTime& to)
{
    // 36 hours are 1.5 days and give 2, while 35 hours give 1. The result is negative when `to`
    // lies before `from`, which forecastText() relies on for dates that have passed.
    return std::llround(double(from.msecsTo(to)) / 1000.0 / daySeconds);
}

uint64_t magnitude(int64_t value)
{
    // Negating the lowest int64_t directly would overflow. Adding 1 first keeps the negation in
    // range, and the 1 is put back as unsigned: -5 becomes -4, then 4, then 5.
    return value < 0 ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
}

} // namespace

int DiskTrendCard::days(const QDateTime& since, const QDateTime& now)
{
    const qint64 d = roundedDays(since, now);
    // Anything under a day and a half gives 1, and so does a start later than now, so the text
    // never shows zero or negative days.
    return d < 2 ? 1 : int(d);
}

std::optional<QString> DiskTrendCard::forecastText(const DiskTrend& trend, uint64_t recommendedFree, const QDateTime& now)
{
    if (!trend.belowRecommendedOn)
        return std::nullopt;
    // The rounded count picks the wording: 0 or less, which includes a date under half a day
    // ahead, takes the first sentence. 12 hours ahead rounds to 1 and reads "about 1 day".
    const qint64 d = roundedDays(now, *trend.belowRecommendedOn);
    const QString need = ByteFormat::diskBytes(recommendedFree);
    if (d <= 0)
        return QStringLiteral("Free space is already below the %1 the system and your apps need to write their files.").arg(need);
    return QStringLiteral("If it keeps shrinking at this rate, free space falls below the %1 the system needs in about %2 %3.")
        .arg(need)
        .arg(d)
        .arg(d == 1 ? QStringLiteral("day") : QStringLiteral("days"));
}

QString DiskTrendCard::amountText(int64_t freeChange)
{
    // The sign is added here because diskBytes() gets only the magnitude. A change of zero takes
    // the plus.
    return (freeChange < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + ByteFormat::diskBytes(magnitude(freeChange));
}

DiskTrendCard::DiskTrendCard(const DiskTrend& trend, uint64_t recommendedFree, const Clock& clock,
                             std::function<AppOwnerIndex()> appOwners, QWidget* parent)
    : QWidget(parent)
{
    // Read once, so that the day count and the forecast are measured from the same moment.
    const QDateTime now = clock.now();
    // No change at all counts as not shrinking, which matches the plus sign amountText() gives it.
    const bool shrank = trend.freeChange < 0;
    const ColorRole tint = ColorRoles::of(shrank ? Palette::warning : Palette::normal);
    const int d = days(trend.since, now);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);

    // The summary, spoken as one.
    auto* summary = new QWidget;
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    summaryRow->setSpacing(Spacing::xxl);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxs);
    m_title = new SectionLabel(shrank ? QStringLiteral("What’s taking your space") : QStringLiteral("Free space this week"));
    texts->addWidget(m_title);
    auto* changeLine = new QHBoxLayout;
    changeLine->setSpacing(Spacing::xs);
    changeLine->addWidget(new SymbolView(shrank ? QStringLiteral("arrow.down.right") : QStringLiteral("arrow.up.right"), 15, tint),
                          0, Qt::AlignVCenter);
    m_change = new TextLabel(amountText(trend.freeChange),
                             Fonts::withTabularDigits(Fonts::system(TextStyle::largeTitle, QFont::DemiBold)), tint);
    changeLine->addWidget(m_change, 0, Qt::AlignVCenter);
    changeLine->addStretch(1);
    texts->addLayout(changeLine);
    // The words "mostly here:" lead into the growth rows, so they appear only if there are some.
    // Without shrinkage the rows are still listed further down, but with no lead-in.
    const QString sentence = shrank ? QStringLiteral("less free space than %1 days ago%2")
                                          .arg(d)
                                          .arg(trend.growth.isEmpty() ? QString() : QStringLiteral(", mostly here:"))
                                    : QStringLiteral("more free space than %1 days ago").arg(d);
    m_sentence = new TextLabel(sentence, Fonts::system(TextStyle::callout), ColorRoles::secondary());
    texts->addWidget(m_sentence);
    summaryRow->addLayout(texts, 1);
    summaryRow->addSpacing(Spacing::l);
    // A line needs two points. With fewer, m_sparkline stays null and sparkline() returns that.
    if (trend.freeSeries.size() >= 2) {
        QList<uint64_t> points;
        for (const DiskTrend::FreePoint& point : trend.freeSeries)
            points << point.bytes;
        m_sparkline = new FreeSpaceSparkline(points, tint);
        // The margin is added on both sides, so the chart keeps 180 by 54 inside it whatever the
        // margin is.
        m_sparkline->setFixedSize(int(180 + 2 * FreeSpaceSparkline::margin), int(54 + 2 * FreeSpaceSparkline::margin));
        summaryRow->addWidget(m_sparkline, 0, Qt::AlignVCenter);
    }
    summary->setAccessibleName(QStringList {m_title->text(), m_change->text(), sentence}.join(QStringLiteral(", ")));
    column->addWidget(summary);

    if (!trend.growth.isEmpty()) {
        auto* list = new QVBoxLayout;
        list->setSpacing(Spacing::none);
        for (const DiskTrend::Growth& growth : trend.growth) {
            auto* row = new DiskGrowthRow(growth, appOwners);
            list->addWidget(row);
            m_rows << row;
        }
        column->addLayout(list);
    }

    // Depends only on the trend having a date, not on `shrank`. Without one, m_forecast stays null
    // and forecast() returns an empty string.
    if (const std::optional<QString> warning = forecastText(trend, recommendedFree, now)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(Spacing::xs);
        line->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, ColorRoles::of(Palette::warning)), 0,
                        Qt::AlignTop);
        m_forecast = new TextLabel(*warning, Fonts::system(TextStyle::callout), ColorRoles::of(Palette::warning));
        m_forecast->setWrapping(true);
        line->addWidget(m_forecast, 1);
        column->addLayout(line);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(new Card(content, 16, 14));
}

QString DiskTrendCard::title() const
{
    return m_title->text();
}
QString DiskTrendCard::changeText() const
{
    return m_change->text();
}
QString DiskTrendCard::sentence() const
{
    return m_sentence->text();
}
QString DiskTrendCard::forecast() const
{
    return m_forecast ? m_forecast->text() : QString();
}

} // namespace sprylo
