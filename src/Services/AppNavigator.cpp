/*
 * Holds the current section, the open page and one remembered tab per section, and emits a signal
 * on each set, even when the value stays the same. Presenting the window is a separate step that
 * runs a supplied action.
 */
#include "Services/AppNavigator.h"

namespace sprylo {

AppNavigator::AppNavigator(QObject* parent)
    : QObject(parent)
{
}

AppNavigator& AppNavigator::shared()
{
    static AppNavigator* navigator = new AppNavigator; // lives to the end of the process
    return *navigator;
}

void AppNavigator::setSection(AppSection section)
{
    m_section = section;
    Q_EMIT sectionChanged();
}

void AppNavigator::setPage(std::optional<AppPage> page)
{
    m_page = page;
    Q_EMIT pageChanged();
}

void AppNavigator::show(const AppDestination& destination)
{
    // The tab is stored before the section is announced, so a slot on sectionChanged that asks for
    // the tab already gets the new one.
    if (destination.tab)
        select(*destination.tab);
    setSection(destination.section);
    setPage(std::nullopt);
}

void AppNavigator::selectSection(AppSection section)
{
    setPage(std::nullopt);
    setSection(section);
}

void AppNavigator::select(SectionTab tab)
{
    m_selectedTabs.insert(sprylo::section(tab), tab);
    Q_EMIT selectedTabsChanged();
}

std::optional<SectionTab> AppNavigator::tab(AppSection section) const
{
    auto it = m_selectedTabs.constFind(section);
    if (it != m_selectedTabs.cend())
        return it.value();
    return firstTab(section);
}

AppDestination AppNavigator::current() const
{
    if (auto selected = tab(m_section))
        return AppDestination::of(*selected);
    return AppDestination::of(m_section);
}

void AppNavigator::presentWindow()
{
    // An empty function may have been set, and calling one would throw.
    if (m_presentWindow)
        m_presentWindow();
    Q_EMIT windowPresented();
}

} // namespace sprylo
