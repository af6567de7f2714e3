/*
 * Shows one page at a time under a tab picker. A choice in the picker goes to the navigator and
 * not straight to the page: the navigator's signal calls follow, which brings the picker and the
 * page in line with the navigator's tab. A tab chosen elsewhere through the navigator takes the
 * same path.
 */
#include "UI/Window/TabbedSection.h"

#include "Services/AppNavigator.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Window/BorderLine.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

// ---- TabbedSection

TabbedSection::TabbedSection(AppSection section, AppNavigator& navigator, Content content, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
    , m_navigator(navigator)
    , m_content(std::move(content))
    , m_tabs(tabs(section))
{
    QStringList titles;
    for (SectionTab tab : m_tabs)
        titles << title(tab);
    m_picker = new SegmentedPicker(titles, this);
    m_picker->setAccessibleName(title(section) + QStringLiteral(" view"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    column->addSpacing(Spacing::xl);
    column->addWidget(m_picker, 0, Qt::AlignHCenter);
    column->addSpacing(Spacing::m);
    column->addWidget(new BorderLine(Qt::Horizontal, this));

    connect(m_picker, &SegmentedPicker::chosen, this, [this](int index) {
        if (index >= 0 && index < m_tabs.size())
            m_navigator.select(m_tabs.at(index));
    });
    connect(&m_navigator, &AppNavigator::selectedTabsChanged, this, &TabbedSection::follow);
    // m_page is still null, so follow builds the first page even though m_shownTab already equals
    // the current tab.
    m_shownTab = tabNow();
    follow();
}

// Falls back to the section's first tab when the navigator has none for it, or one that is not
// among its tabs.
SectionTab TabbedSection::tabNow() const
{
    if (const auto tab = m_navigator.tab(m_section); tab && m_tabs.contains(*tab))
        return *tab;
    return m_tabs.isEmpty() ? SectionTab::memoryNow : m_tabs.first();
}

void TabbedSection::follow()
{
    const SectionTab tab = tabNow();
    // A signal that leaves this section's tab as it was keeps the page and its state.
    if (m_page && tab == m_shownTab)
        return;
    m_shownTab = tab;
    m_picker->setCurrentIndex(int(m_tabs.indexOf(tab)));
    delete m_page;
    m_page = m_content ? m_content(tab) : nullptr;
    // With no content function, or a null page from it, an empty widget fills the space.
    if (!m_page)
        m_page = new QWidget;
    m_page->setParent(this);
    m_page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_page, 1);
    m_page->show();
}

} // namespace sprylo
