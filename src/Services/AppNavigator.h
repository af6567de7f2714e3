#pragma once

#include "Services/AppDestination.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace sprylo {

// The one routing point of the application: everything that wants the main
// window somewhere sets the navigator's state, then calls presentWindow().
// The main window renders what it holds. Main thread only.
class AppNavigator final : public QObject {
    Q_OBJECT
public:
    explicit AppNavigator(QObject* parent = nullptr);

    // The process-wide navigator, created on first use.
    static AppNavigator& shared();

    AppSection section() const { return m_section; }
    void setSection(AppSection section);

    std::optional<AppPage> page() const { return m_page; }
    void setPage(std::optional<AppPage> page);

    // Selects the destination's tab (when it has one), then its section, and
    // closes any full-window page. Does not bring the window forward.
    void show(const AppDestination& destination);
    // Closes any page and goes to the section at its remembered tab.
    void selectSection(AppSection section);
    // Remembers the tab for its section; changes neither section nor page.
    void select(SectionTab tab);
    // The remembered tab, else the section's first tab, else none.
    std::optional<SectionTab> tab(AppSection section) const;
    // What the window shows now (the page is not part of it).
    AppDestination current() const;

    // The action that shows and activates the main window.
    void setPresentWindow(std::function<void()> action) { m_presentWindow = std::move(action); }
    // Shows the window at what the navigator holds; windowPresented follows.
    void presentWindow();

Q_SIGNALS:
    void sectionChanged();
    void selectedTabsChanged();
    void pageChanged();
    // The window was asked to the front at what the navigator holds (a
    // launch word, the tray, a notification, a menu), after it was routed there.
    void windowPresented();

private:
    AppSection m_section = AppSection::home;
    QHash<AppSection, SectionTab> m_selectedTabs;
    std::function<void()> m_presentWindow = [] {};
    std::optional<AppPage> m_page;
};

} // namespace sprylo
