#pragma once

#include "Services/AppDestination.h"
#include "UI/Components/Widgets/SegmentedPicker.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace sprylo {

class AppNavigator;

// The Memory, Storage and Apps sections: a tab bar over the page of the
// current tab. Choosing a segment asks the navigator to remember that tab;
// the page follows the navigator. A tab's page is built the first time it is
// chosen and kept, hidden, while another tab is shown.
class TabbedSection : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(SectionTab)>;

    TabbedSection(AppSection section, AppNavigator& navigator, Content content, QWidget* parent = nullptr);

    AppSection section() const { return m_section; }
    SectionTab currentTab() const { return m_shownTab; }
    SegmentedPicker* picker() const { return m_picker; }
    QWidget* page() const { return m_page; }
    // The page built for a tab, if it was chosen before.
    QWidget* keptPage(SectionTab tab) const { return m_pages.value(tab); }

private:
    SectionTab tabNow() const;
    void follow();

    AppSection m_section;
    AppNavigator& m_navigator;
    Content m_content;
    QList<SectionTab> m_tabs;
    SegmentedPicker* m_picker;
    QStackedWidget* m_stack;
    QHash<SectionTab, QWidget*> m_pages;
    QWidget* m_page = nullptr;
    SectionTab m_shownTab {};
};

} // namespace sprylo
