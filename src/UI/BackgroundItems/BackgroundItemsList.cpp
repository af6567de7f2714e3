/*
 * Shows launch items grouped by vendor and turns a press on a row into a request to the owner.
 * Each change, whether new items or the updaters switch, goes through rebuild, which refills the
 * header and the model from the two fields m_items and m_onlyUpdaters. The model calls back into
 * the static helpers here to filter and group, and its rows then feed vendors, actionRect and the
 * context menu. Clicks, the list's open request and the menu all meet in triggerAction, where
 * action decides which signal goes out, if any.
 */
#include "UI/BackgroundItems/BackgroundItemsList.h"

#include "Core/CountText.h"
#include "UI/BackgroundItems/BackgroundItemDelegate.h"
#include "UI/BackgroundItems/BackgroundItemsModel.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/MiniSwitch.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

BackgroundItemsList::BackgroundItemsList(const QList<LaunchItem>& items, QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);
    auto* header = new QHBoxLayout;
    m_header = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    header->addWidget(m_header);
    header->addStretch(1);
    m_switch = new MiniSwitch(QStringLiteral("Only show updaters"), this);
    m_switch->setToolTip(QStringLiteral("Updaters are the safest category to switch off"));
    // The switch and the setter call each other: a user's click arrives here through toggled, and
    // the setter checks the switch when code calls it first.
    connect(m_switch, &QAbstractButton::toggled, this, &BackgroundItemsList::setShowsOnlyRecommended);
    header->addWidget(m_switch);
    column->addLayout(header);

    m_model = new BackgroundItemsModel(this);
    m_delegate = new BackgroundItemDelegate(this);
    m_list = new RowListView(this);
    m_list->setResizeMode(QListView::Adjust); // explanations wrap to the width
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setAccessibleName(QStringLiteral("Background items"));
    column->addWidget(m_list);
    connect(m_delegate, &BackgroundItemDelegate::actionTriggered, this, &BackgroundItemsList::triggerAction);
    connect(m_list, &RowListView::openRequested, this, &BackgroundItemsList::triggerAction);
    connect(m_list, &RowListView::menuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { m_list->popUpMenu(makeContextMenu(index, m_list), at); });
    rebuild();
}

void BackgroundItemsList::setItems(const QList<LaunchItem>& items)
{
    m_items = items;
    rebuild();
}

void BackgroundItemsList::setShowsOnlyRecommended(bool on)
{
    // When code calls this with a new value, setChecked emits toggled and re-enters this method.
    // The inner call finds the switch already right, stores the value and rebuilds; back in the
    // outer call m_onlyUpdaters equals on, so it returns and the rows are built once.
    if (m_switch->isChecked() != on)
        m_switch->setChecked(on);
    if (m_onlyUpdaters == on)
        return;
    m_onlyUpdaters = on;
    rebuild();
}

void BackgroundItemsList::rebuild()
{
    // The header counts all the items, not the filtered ones, so its text stays the same when the
    // switch is flipped.
    m_header->setText(headerText(m_items));
    m_model->setItems(m_items, m_onlyUpdaters);
    // With only updaters wanted and none present the model has no rows, and the list hides while
    // the header and its switch stay, so the user can flip it back.
    m_list->setVisible(m_model->rowCount() > 0);
}

QStringList BackgroundItemsList::vendors() const
{
    QStringList out;
    for (const BackgroundItemsEntry& entry : m_model->items())
        if (entry.kind == BackgroundItemsEntry::Kind::vendor)
            out << entry.vendor;
    return out;
}

QRect BackgroundItemsList::actionRect(int row) const
{
    // A row outside the model gives an invalid index, and a heading has no control; both return an
    // empty rectangle. toAlignedRect rounds outwards, so a control from x 10.4 to 20.6 is reported
    // as 10 to 21.
    const QModelIndex index = m_model->index(row);
    if (!index.isValid() || m_model->item(index).kind != BackgroundItemsEntry::Kind::item)
        return {};
    return BackgroundItemDelegate::layout(m_model->item(index), m_list->visualRect(index)).action.toAlignedRect();
}

void BackgroundItemsList::triggerAction(const QModelIndex& index)
{
    // An index from another model would pick an unrelated entry by its row number, so it is
    // refused before item() is asked.
    if (!index.isValid() || index.model() != m_model)
        return;
    const BackgroundItemsEntry& entry = m_model->item(index);
    if (entry.kind != BackgroundItemsEntry::Kind::item)
        return;
    const LaunchItem item = entry.item; // the signal's receiver may set new items
    switch (action(item)) {
    case Action::enable: Q_EMIT enableRequested(item); break;
    case Action::disable: Q_EMIT disableRequested(item); break;
    case Action::needsAdmin:
    case Action::locked: break;
    }
}

QMenu* BackgroundItemsList::makeContextMenu(const QModelIndex& index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (!index.isValid() || m_model->item(index).kind != BackgroundItemsEntry::Kind::item)
        return menu;
    const LaunchItem& item = m_model->item(index).item;
    // The menu can stay open while new items arrive. A persistent index follows its row or turns
    // invalid, and triggerAction ignores an invalid one. Headings and rows without a button get an
    // empty menu, not a null one.
    if (BackgroundItemDelegate::actionIsButton(item))
        menu->addAction(BackgroundItemDelegate::actionText(item), this,
                        [this, index = QPersistentModelIndex(index)] { triggerAction(index); });
    return menu;
}

QString BackgroundItemsList::headerText(const QList<LaunchItem>& items)
{
    QSet<QString> vendors;
    for (const LaunchItem& item : items)
        vendors.insert(item.vendor);
    return CountText::of(items.size(), QStringLiteral("item")) + QStringLiteral(" from ")
        + CountText::of(vendors.size(), QStringLiteral("vendor"));
}

QList<LaunchItem> BackgroundItemsList::visibleItems(const QList<LaunchItem>& items, bool onlyUpdaters)
{
    if (!onlyUpdaters)
        return items;
    QList<LaunchItem> updaters;
    for (const LaunchItem& item : items)
        if (item.purpose == LaunchItem::Purpose::updater)
            updaters.append(item);
    return updaters;
}

QList<BackgroundItemsList::VendorGroup> BackgroundItemsList::groupedByVendor(const QList<LaunchItem>& items)
{
    // Groups first form in order of appearance, then both levels are sorted. The sorts are stable,
    // so items with equal labels keep their incoming order, which the model's numbering of equal
    // labels builds on.
    QList<VendorGroup> groups;
    for (const LaunchItem& item : items) {
        auto it = std::find_if(groups.begin(), groups.end(), [&item](const VendorGroup& g) { return g.vendor == item.vendor; });
        if (it == groups.end())
            groups.append({item.vendor, {item}});
        else
            it->items.append(item);
    }
    for (VendorGroup& group : groups) {
        std::stable_sort(group.items.begin(), group.items.end(), [](const LaunchItem& a, const LaunchItem& b) {
            // Normalizing makes an accented letter compare the same whether it is stored as one
            // character or as a letter plus a combining mark. The comparison goes by character
            // code, so "Zed" comes before "alpha".
            return a.label.normalized(QString::NormalizationForm_C) < b.label.normalized(QString::NormalizationForm_C);
        });
    }
    std::stable_sort(groups.begin(), groups.end(), [](const VendorGroup& a, const VendorGroup& b) {
        // The vendor with the most items comes first and names settle ties: B with 3 items, then A
        // and C with 1 each.
        if (a.items.size() != b.items.size())
            return a.items.size() > b.items.size();
        return a.vendor.normalized(QString::NormalizationForm_C) < b.vendor.normalized(QString::NormalizationForm_C);
    });
    return groups;
}

BackgroundItemsList::StatusTint BackgroundItemsList::statusTint(const LaunchItem& item)
{
    // The order of the tests matters: a disabled item that still has a process is shown as
    // disabled, and a loaded one counts as waiting only when it has no process.
    if (item.isDisabled)
        return StatusTint::disabled;
    if (item.processIdentifier)
        return StatusTint::running;
    if (item.isLoaded)
        return StatusTint::waiting;
    return StatusTint::notLoaded;
}

QColor BackgroundItemsList::statusColor(const LaunchItem& item, Appearance appearance)
{
    switch (statusTint(item)) {
    case StatusTint::disabled: return SystemColor::red(appearance);
    case StatusTint::running: return SystemColor::green(appearance);
    case StatusTint::waiting: return SystemColor::yellow(appearance);
    case StatusTint::notLoaded: return SystemColor::tertiary(appearance);
    }
    return SystemColor::tertiary(appearance);
}

BackgroundItemsList::Action BackgroundItemsList::action(const LaunchItem& item)
{
    // A unit systemd would not switch the way Sprylo does offers neither button.
    if (item.lock != LaunchItem::Lock::none && item.scope != LaunchItem::Scope::daemon)
        return Action::locked;
    // Daemons skip the lock test above, so a disabled daemon gets Enable even when locked, and one
    // that is not disabled gets needsAdmin.
    if (item.isDisabled)
        return Action::enable;
    if (item.scope == LaunchItem::Scope::daemon)
        return Action::needsAdmin;
    return Action::disable;
}

QString BackgroundItemsList::scopeText(LaunchItem::Scope scope)
{
    return LaunchItem::title(scope);
}

} // namespace sprylo
