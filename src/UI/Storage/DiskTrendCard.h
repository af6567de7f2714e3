#pragma once

#include "Storage/Breakdown/DiskTrend.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace sprylo {

class Clock;
class DiskGrowthRow;
class FreeSpaceSparkline;
class TextLabel;

// How the disk's free space changed over the last days: the change with an
// arrow, since when, a small chart, what grew most, and when free space will
// fall below what the system needs if it keeps shrinking.
class DiskTrendCard : public QWidget {
    Q_OBJECT
public:
    DiskTrendCard(const DiskTrend& trend, uint64_t recommendedFree, const Clock& clock,
                  std::function<AppOwnerIndex()> appOwners = {}, QWidget* parent = nullptr);

    QString title() const;
    QString changeText() const;
    QString sentence() const;
    FreeSpaceSparkline* sparkline() const { return m_sparkline; }
    const QList<DiskGrowthRow*>& growthRows() const { return m_rows; }
    // The warning line, empty when there is none.
    QString forecast() const;

    // Whole days since the trend's start, at least 1.
    static int days(const QDateTime& since, const QDateTime& now);
    static std::optional<QString> forecastText(const DiskTrend& trend, uint64_t recommendedFree, const QDateTime& now);
    // "−1.2 GB" or "+1.2 GB".
    static QString amountText(int64_t freeChange);

private:
    TextLabel* m_title;
    TextLabel* m_change;
    TextLabel* m_sentence;
    FreeSpaceSparkline* m_sparkline = nullptr;
    QList<DiskGrowthRow*> m_rows;
    TextLabel* m_forecast = nullptr;
};

} // namespace sprylo
