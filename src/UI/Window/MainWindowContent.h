#pragma once

#include "Core/PressureLevel.h"
#include "Core/Settings.h"
#include "Core/VolumeCapacity.h"
#include "Services/AppDestination.h"
#include "UI/Window/SidebarBadge.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace sprylo {

class AppNavigator;
class OutcomeBanner;
class Clock;
class FocusKeeper;
class Sidebar;

// What the sidebar's badges are decided from: published readings of the
// engines, gathered by whoever owns them (an engine not yet running reads
// as nothing to report).
struct BadgeReadings {
    int highFindings = 0;                       // findings of high severity
    std::optional<VolumeCapacity> volume;       // the startup volume
    std::optional<PressureLevel> pressureLevel; // the current snapshot's level
    QList<QDateTime> severeSlowdownEnds;        // ends of the current report's severe slowdowns
    bool batteryPoor = false;
    bool drivePoor = false;
    bool thermalPoor = false; // thermal condition serious or critical
};

// The main window's content: the sidebar, a 1-pixel divider and the detail
// area, which shows the navigator's section (tabbed where it has tabs) or a
// full-window page over it.
class MainWindowContent : public QWidget {
    Q_OBJECT
public:
    // Builds the view of a section, a tab or a full-window page; the owner of
    // the engines registers one per view it has. A view with no builder (or
    // one that returns null) shows as a placeholder.
    using Builder = std::function<QWidget*()>;
    // A full-window page gets the way back to the section it was opened over.
    using PageBuilder = std::function<QWidget*(const AppPage& page, const QString& returnTitle, std::function<void()> back)>;

    MainWindowContent(AppNavigator& navigator, Settings& settings, const Clock& clock, QWidget* parent = nullptr);

    void setSectionView(AppSection section, Builder build);
    void setTabView(SectionTab tab, Builder build);
    void setPageView(AppPage::Kind kind, PageBuilder build);

    // A problem of the whole program (a file it could not save), shown over
    // every page until dismissed (problemDismissed); none removes it.
    void setProblem(const std::optional<QString>& message);
    OutcomeBanner* problemBanner() const { return m_problem; }

    // Where the badge readings come from; refreshBadges() asks again.
    void setReadings(std::function<BadgeReadings()> readings);
    void refreshBadges();
    // When set, overrides the stored collapse setting (previews render both widths).
    void setPreviewSidebarCollapsed(std::optional<bool> collapsed);
    // Re-reads the stored collapse setting (the main menu changes it).
    void followCollapseSetting();

    bool isSidebarCollapsed() const;
    bool isShowingHistory() const;
    Sidebar* sidebar() const { return m_sidebar; }
    // The page on screen. Pages are kept once built and shown again when
    // their section, tab or full-window page comes back.
    QWidget* detail() const { return m_detail; }
    // Every page built so far, shown or not.
    QList<QWidget*> keptPages() const { return m_pages.values(); }

    // The badge of one section by the badge rules; `timelineSeenAt` in
    // seconds since 1970.
    static std::optional<SidebarBadge> badge(AppSection section, const BadgeReadings& readings, double timelineSeenAt);

Q_SIGNALS:
    // The full-window page on screen was asked for again (the launch words,
    // the tray, a card): it is the page's to read what it shows afresh.
    void pageAskedAgain(QWidget* page);
    // The user dismissed the problem banner (or it left by itself).
    void problemDismissed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void route();
    // Drops the kept pages whose key starts with `prefix` (their builder
    // changed) and builds the one on screen again.
    void forget(const QString& prefix);
    void navigationChanged();
    void keyboardFollowsSection();
    void keyboardGoesWithSection();
    // What the window shows: the route and the section's tab.
    QString shownPlace() const;
    void markTimelineSeen();
    QWidget* makeDetail();
    QWidget* sectionContent();
    QWidget* tabContent(SectionTab tab);
    // The scroll area of the page on screen (its outermost one); null when the page does not scroll.
    QAbstractScrollArea* pageScroller() const;

    AppNavigator& m_navigator;
    Settings& m_settings;
    const Clock& m_clock;
    std::function<BadgeReadings()> m_readings;
    QHash<AppSection, Builder> m_sectionViews;
    QHash<SectionTab, Builder> m_tabViews;
    QHash<AppPage::Kind, PageBuilder> m_pageViews;
    std::optional<bool> m_previewCollapsed;
    Sidebar* m_sidebar;
    QStackedWidget* m_stack;
    FocusKeeper* m_keeper;
    QWidget* m_detailArea;
    QVBoxLayout* m_detailColumn;
    QWidget* m_problemSlot = nullptr;
    OutcomeBanner* m_problem = nullptr;
    QHash<QString, QWidget*> m_pages; // by route key
    QWidget* m_detail = nullptr;
    QString m_routeKey;
    QString m_shownPlace;
    // What the window showed before the navigation of the turn under way
    // (absent once the turn is over).
    std::optional<QString> m_placeBeforeTurn;
    bool m_wasShowingHistory = false;
};

} // namespace sprylo
