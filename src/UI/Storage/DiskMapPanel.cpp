/*
 * Keeps one breakdown and one selected category in step across a map widget and the card beneath
 * it. A click in the map arrives as selectionRequested(); select() stores the kind, gives it back
 * to the map, and rebuildDetail() makes a new card from the two fields. New figures end in the
 * same step through setBreakdown(). Card actions only leave as a signal, and the static perform()
 * carries them out for a caller that has a navigator.
 */
#include "UI/Storage/DiskMapPanel.h"

#include "Services/AppNavigator.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/Storage/DiskMap.h"

#include <QVBoxLayout>

namespace sprylo {

DiskMapPanel::DiskMapPanel(const DiskBreakdown& breakdown, std::function<AppOwnerIndex()> appOwners, QWidget* parent)
    : QWidget(parent)
    , m_breakdown(breakdown)
    , m_appOwners(std::move(appOwners))
    , m_column(new QVBoxLayout(this))
    , m_map(new DiskMap(breakdown))
{
    m_column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->setSpacing(Spacing::l);
    m_column->addWidget(m_map);
    connect(m_map, &DiskMap::selectionRequested, this, &DiskMapPanel::select);
}

void DiskMapPanel::setBreakdown(const DiskBreakdown& breakdown)
{
    // Equal figures must leave the card alone, since a rebuild deletes the widget and any state it
    // holds.
    if (breakdown == m_breakdown)
        return;
    m_breakdown = breakdown;
    m_map->setBreakdown(breakdown);
    rebuildDetail();
}

void DiskMapPanel::perform(DiskCategoryAction action, AppNavigator& navigator)
{
    switch (action) {
    case DiskCategoryAction::openApps: navigator.show(AppDestination::of(SectionTab::appsInstalled)); break;
    case DiskCategoryAction::spryloNow:
        navigator.setPage(AppPage::spryloNow());
        navigator.presentWindow();
        break;
    case DiskCategoryAction::grantFullDiskAccess: FullDiskAccessExplanation::copyGrantCommand(); break;
    }
}

void DiskMapPanel::select(std::optional<DiskBreakdown::Kind> kind)
{
    m_selected = kind;
    m_map->setSelected(kind);
    rebuildDetail();
}

void DiskMapPanel::rebuildDetail()
{
    // Deleting the card also takes it out of m_column, so no separate removal is needed, and a
    // null pointer is fine on the first call. The reset to null matters because of the early
    // return below: detail() would otherwise hand out a freed card.
    delete m_detail;
    m_detail = nullptr;
    // A kind the breakdown no longer holds stays selected, with no card.
    const std::optional<DiskBreakdown::Category> category = m_selected ? m_breakdown.category(*m_selected) : std::nullopt;
    if (!category)
        return;
    m_detail = new DiskCategoryDetail(*category, m_breakdown.includesProtectedFolders, m_appOwners);
    connect(m_detail, &DiskCategoryDetail::actionRequested, this, &DiskMapPanel::actionRequested);
    m_column->addWidget(m_detail);
}

} // namespace sprylo
