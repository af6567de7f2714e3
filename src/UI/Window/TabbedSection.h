#pragma once

#include "Services/AppDestination.h"
#include "UI/Components/SegmentedPicker.h"

#include <QWidget>

#include <functional>

namespace sprylo {

class AppNavigator;

// The Memory, Storage and Apps sections: a tab bar over the page of the
// current tab. Choosing a segment asks the navigator to remember that tab;
// the page follows the navigator.
class TabbedSection : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<QWidget*(SectionTab)>;

    TabbedSection(AppSection section, AppNavigator& navigator, Content content, QWidget* parent = nullptr);

    AppSection section() const { return m_section; }
    SectionTab currentTab() const { return m_shownTab; }
    SegmentedPicker* picker() const { return m_picker; }
    QWidget* page() const { return m_page; }

private:
    SectionTab tabNow() const;
    void follow();

    AppSection m_section;
    AppNavigator& m_navigator;
    Content m_content;
    QList<SectionTab> m_tabs;
    SegmentedPicker* m_picker;
    QWidget* m_page = nullptr;
    SectionTab m_shownTab {};
};

} // namespace sprylo
