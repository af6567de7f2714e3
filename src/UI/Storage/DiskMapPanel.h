#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Cleanup/AppOwnerIndex.h"
#include "UI/Storage/DiskCategoryDetail.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace sprylo {

class AppNavigator;
class DiskMap;

// The disk map with the detail of the category picked on it: the panel owns
// the selection, shows the selected category's card below the map (none
// while the breakdown has no such category) and passes the card's action on.
// The Clean up tab's capacity card and the Explore tab both show one.
class DiskMapPanel : public QWidget {
    Q_OBJECT
public:
    // `appOwners`: the installed applications a folder is traced to; absent: none.
    explicit DiskMapPanel(const DiskBreakdown& breakdown, std::function<AppOwnerIndex()> appOwners = {}, QWidget* parent = nullptr);

    void setBreakdown(const DiskBreakdown& breakdown);
    DiskMap* map() const { return m_map; }
    // The selected category's card, or null.
    DiskCategoryDetail* detail() const { return m_detail; }
    std::optional<DiskBreakdown::Kind> selected() const { return m_selected; }

    // What a category's button asks for, done through the navigator.
    static void perform(DiskCategoryAction action, AppNavigator& navigator);

Q_SIGNALS:
    void actionRequested(DiskCategoryAction action);

private:
    void select(std::optional<DiskBreakdown::Kind> kind);
    void rebuildDetail();

    DiskBreakdown m_breakdown;
    std::function<AppOwnerIndex()> m_appOwners;
    std::optional<DiskBreakdown::Kind> m_selected;
    QVBoxLayout* m_column;
    DiskMap* m_map;
    DiskCategoryDetail* m_detail = nullptr;
};

} // namespace sprylo
