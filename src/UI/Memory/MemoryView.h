#pragma once

#include "Core/MemorySnapshot.h"
#include "SpryloNow/ProcessNote.h"
#include "UI/Components/Rows/FindingListEntry.h"
#include "UI/Components/Widgets/StatusPill.h"
#include "UI/Memory/BrowserCard.h"
#include "UI/Memory/ProcessListView.h"

#include "UI/Components/Widgets/PageScrollArea.h"
#include <QHash>
#include <QPointer>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace sprylo {

class BreakdownView;
class BrowserCard;
class BrowserEngine;
class Card;
class FindingList;
class HistoryChartView;
class InstrumentGauge;
class MemorySampler;
class SectionHeader;
class StandardButton;
class SymbolView;
class TextLabel;

// The memory reading of this second and what can be done about it: the load
// card with the pressure gauge and its two-minute history beside the memory
// breakdown, the one-click fix card while memory is under pressure, the
// applications using the most memory, the browsers holding much of it, and
// the long-term checks. It owns no data: it follows the sampler and the
// browser engine, and tells its owner what the user asked for.
class MemoryView : public PageScrollArea {
    Q_OBJECT
public:
    // `browserIcons`: the browsers' icons; absent, the cards show none.
    MemoryView(MemorySampler& sampler, BrowserEngine& browsers, ProcessListView::Sources processSources,
               BrowserCard::IconLookup browserIcons = {}, QWidget* parent = nullptr);
    ~MemoryView() override;

    // The one-click fix card, shown under the load row while memory is under
    // pressure (in place of the header's "Quit apps"). The page owns it.
    void setSpryloNowCard(QWidget* card);
    // The fix's notes under the applications it would quit; shown while the card is.
    void setProcessNotes(const QHash<int32_t, ProcessNote>& notes);
    // The diagnostics findings; the page shows the leak and Rosetta ones.
    void setFindings(const QList<FindingListEntry>& findings);

    // Browser reports of at least this size get a card.
    static constexpr uint64_t browserCardBytes = 314572800;

    struct Status {
        QString title;
        QString symbol;
        QString description;
    };
    static Status status(PressureLevel level);
    // "43%", and "43 percent, running smoothly" for assistive technologies.
    static QString gaugeValue(double pressurePercent);
    static QString gaugeAccessibilityValue(const MemorySnapshot& snapshot);
    // "Quiet" below 1,000,000 bytes a second, else the rate.
    static QString swapTraffic(const MemoryActivity& activity, double pageBytes);
    static bool isSwapTrafficHigh(const MemoryActivity& activity, double pageBytes);

    // Parts, for tests.
    SectionHeader* header() const { return m_header; }
    StatusPill* pressurePill() const { return m_pill; }
    StandardButton* quitAppsButton() const { return m_quitApps; }
    QWidget* readingIndicator() const { return m_reading; }
    QWidget* loadRow() const { return m_loadRow; }
    Card* loadCard() const { return m_loadCard; }
    Card* breakdownCard() const { return m_breakdownCard; }
    BreakdownView* breakdown() const { return m_breakdown; }
    InstrumentGauge* gauge() const { return m_gauge; }
    TextLabel* statusTitle() const { return m_statusTitle; }
    TextLabel* statusDescription() const { return m_statusDescription; }
    HistoryChartView* historyChart() const { return m_chart; }
    TextLabel* swapUsedValue() const { return m_swapUsed; }
    TextLabel* swapTrafficValue() const { return m_swapTraffic; }
    TextLabel* compressedValue() const { return m_compressed; }
    QWidget* spryloNowCard() const { return m_spryloNowCard; }
    Card* processCard() const { return m_processCard; }
    ProcessListView* processList() const { return m_processes; }
    QWidget* browserSection() const { return m_browserSection; }
    QList<BrowserCard*> browserCards() const { return m_browserCards; }
    QWidget* longTermSection() const { return m_longTerm; }
    FindingList* findingList() const { return m_findingList; }
    Card* longTermExplanation() const { return m_longTermExplanation; }
    bool isUnderPressure() const;

Q_SIGNALS:
    // "Quit apps" or the fix card: open the one-click fix.
    void spryloNowRequested();
    // Pressure rose above normal while the page is shown (or it appeared
    // under pressure): the fix's plan should be built again.
    void spryloNowPlanWanted();
    void remedyRequested(const sprylo::FindingListEntry& finding);
    void turnOffRequested(const QList<sprylo::FindingListEntry::ReviewItem>& items);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The breakdown card beside the load card where both fit, under it otherwise.
    void fitLoadRow();
    QWidget* buildLoadCard();
    void snapshotChanged();
    void refreshPressureState();
    void refreshProcesses();
    void refreshBrowsers();
    void refreshLongTerm();

    MemorySampler& m_sampler;
    BrowserEngine& m_browsers;
    BrowserCard::IconLookup m_browserIcons;
    QList<FindingListEntry> m_growthFindings;
    QHash<int32_t, ProcessNote> m_notes;
    bool m_shown = false;
    bool m_wasUnderPressure = false;
    bool m_notesShown = false; // the fix's notes go with its card

    QVBoxLayout* m_column;
    SectionHeader* m_header;
    QHBoxLayout* m_accessory;
    QPointer<StatusPill> m_pill;
    std::optional<PressureLevel> m_pillLevel;
    StandardButton* m_quitApps;
    QWidget* m_reading;
    QWidget* m_loadRow;
    Card* m_loadCard;
    Card* m_breakdownCard;
    BreakdownView* m_breakdown;
    InstrumentGauge* m_gauge;
    SymbolView* m_statusSymbol;
    TextLabel* m_statusTitle;
    TextLabel* m_statusDescription;
    HistoryChartView* m_chart;
    TextLabel* m_swapUsed;
    TextLabel* m_swapTraffic;
    TextLabel* m_compressed;
    QWidget* m_spryloNowSlot;
    QPointer<QWidget> m_spryloNowCard;
    Card* m_processCard;
    ProcessListView* m_processes;
    QWidget* m_browserSection;
    QVBoxLayout* m_browserColumn;
    QList<BrowserCard*> m_browserCards;
    QWidget* m_longTerm;
    QVBoxLayout* m_longTermColumn;
    FindingList* m_findingList = nullptr;
    Card* m_longTermExplanation;
};

} // namespace sprylo
