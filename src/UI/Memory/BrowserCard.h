#pragma once

#include "Browsers/BrowserReport.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/TextLabel.h"

#include <QList>

#include <functional>
#include <optional>

namespace sprylo {

class AppIconView;
class CapsuleLabel;
class MeterBar;
class RunningApps;
class StandardButton;

// One running browser: its memory in all, split by the kinds of processes it
// runs, its tab count when the user asked for one, and up to three hints on
// where the memory goes.
class BrowserCard : public Card {
    Q_OBJECT
public:
    // The icon of the running application whose main process is `pid`: an
    // icon-theme name or image path, absent when there is none.
    using IconLookup = std::function<std::optional<QString>(int32_t pid)>;

    BrowserCard(const BrowserReport& report, std::optional<int> tabCount, bool isCountingTabs, bool tabCountFailed,
                IconLookup iconOf = {}, std::function<uint64_t()> physicalMemory = {}, QWidget* parent = nullptr);

    void setState(const BrowserReport& report, std::optional<int> tabCount, bool isCountingTabs, bool tabCountFailed);
    const BrowserReport& report() const { return m_report; }

    static QString roleName(BrowserRole role);
    static ColorRole roleColor(BrowserRole role);
    // "12 page processes · 3 profiles open"; empty when neither applies.
    static QString summary(const BrowserReport& report);
    // "Web pages, 1.2 GB in 14 processes".
    static QString legendAccessibleText(const BrowserReport::RoleUsage& usage);
    // The bar's segment widths in a bar of the given width, 2 points apart.
    static QList<double> roleBarWidths(const BrowserReport& report, double width);
    // The running applications' icons; none without them.
    static IconLookup systemIcons(RunningApps* runningApps);

    AppIconView* icon() const { return m_icon; }
    TextLabel* nameLabel() const { return m_name; }
    TextLabel* totalLabel() const { return m_total; }
    CapsuleLabel* tabPill() const { return m_tabPill; }
    StandardButton* countButton() const { return m_countButton; }
    MeterBar* roleBar() const { return m_roleBar; }
    QList<QWidget*> legendEntries() const { return m_legendEntries; }
    QWidget* insightDivider() const { return m_divider; }
    QList<TextLabel*> insightTexts() const { return m_insightTexts; }

Q_SIGNALS:
    void countTabsRequested();

private:
    void rebuildLegend();
    void rebuildInsights();

    BrowserReport m_report;
    std::optional<int> m_tabCount;
    bool m_counting = false;
    bool m_failed = false;
    IconLookup m_iconOf;
    std::function<uint64_t()> m_physicalMemory;

    AppIconView* m_icon;
    TextLabel* m_name;
    TextLabel* m_summary;
    TextLabel* m_total;
    CapsuleLabel* m_tabPill;
    StandardButton* m_countButton;
    MeterBar* m_roleBar;
    QWidget* m_legend;
    QList<QWidget*> m_legendEntries;
    QWidget* m_divider;
    QWidget* m_insights;
    QList<TextLabel*> m_insightTexts;
};

} // namespace sprylo
