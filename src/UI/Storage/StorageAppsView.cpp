/*
 * Shows the installed apps with the space they and their data take, as two summary tiles over a
 * sortable list. The first showing of the page starts a scan if none was made; until one has
 * finished, a measuring card stands in for the results. The engine's change signal, the sort
 * picker and the tiles all end in refresh(), which rebuilds tiles and rows from the engine's apps,
 * the order and the filter. Uninstalling goes through a sheet, of which the page holds one at a
 * time.
 */
#include "UI/Storage/StorageAppsView.h"

#include "Apps/AppsEngine.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/CountText.h"
#include "Platform/FileManager.h"
#include "Services/AppNavigator.h"
#include "UI/Apps/AppListModel.h"
#include "UI/Apps/AppRowDelegate.h"
#include "UI/Apps/AppSummaryTile.h"
#include "UI/Apps/AppsPageHead.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/Components/Widgets/SegmentedPicker.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

// ---- StorageAppsView

QString StorageAppsView::orderName(Order order)
{
    return order == Order::size ? QStringLiteral("Size") : QStringLiteral("Last opened");
}

StorageAppsView::StorageAppsView(AppsEngine& engine, Parts parts, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_parts(parts)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* scroll = new PageScrollArea(this);
    QWidget* body = scroll->content();
    QVBoxLayout* column = scroll->pageColumn();
    column->addWidget(new AppsPageHead(QStringLiteral("Storage"),
                                       QStringLiteral("Your apps by the space they take, with the data each keeps. "
                                                      "Uninstalling lists every file first, and what goes goes to the "
                                                      "Trash (a Flatpak is uninstalled by Flatpak itself)."),
                                       m_engine, body));

    // Before the first scan: the measuring card.
    auto* measuringInner = new QWidget;
    measuringInner->setMinimumHeight(120);
    measuringInner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* measuringRow = new QHBoxLayout(measuringInner);
    measuringRow->setSpacing(Spacing::s);
    measuringRow->addStretch(1);
    measuringRow->addWidget(new ActivitySpinner(14, measuringInner));
    measuringRow->addWidget(new TextLabel(QStringLiteral("Measuring your apps…"), Fonts::system(TextStyle::body),
                                          ColorRoles::secondary(), measuringInner));
    measuringRow->addStretch(1);
    m_measuring = card(measuringInner, 16, 14);
    column->addWidget(m_measuring);

    // After it: tiles, sort, list and the link.
    m_results = new QWidget(body);
    auto* results = new QVBoxLayout(m_results);
    results->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    results->setSpacing(Spacing::section);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(Spacing::l);
    // Made without texts, which refresh() fills in. The positions matter: here and in refresh(),
    // tile 0 stands for all apps and tile 1 for the unused ones.
    m_tiles << new AppSummaryTile(QStringLiteral("square.grid.2x2"), ColorRoles::of(Palette::memory), {}, {}, {}, true, m_results)
            << new AppSummaryTile(QStringLiteral("moon.zzz"), ColorRoles::of(Palette::warning), {}, {}, {}, false, m_results);
    m_tiles[0]->setToolTip(QStringLiteral("Show all apps"));
    m_tiles[1]->setToolTip(QStringLiteral("Show only these apps"));
    for (AppSummaryTile* tile : std::as_const(m_tiles)) {
        tile->setActionable(true);
        tiles->addWidget(tile, 1);
    }
    // The tiles work as the two halves of one filter: clicking the tile that is already active
    // leaves it on rather than switching it off.
    connect(m_tiles[0], &QAbstractButton::clicked, this, [this] { setShowsOnlyUnused(false); });
    connect(m_tiles[1], &QAbstractButton::clicked, this, [this] { setShowsOnlyUnused(true); });
    results->addLayout(tiles);

    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(Spacing::m);
    auto* sortRow = new QHBoxLayout;
    sortRow->setSpacing(Spacing::s);
    sortRow->addStretch(1);
    sortRow->addWidget(
        new TextLabel(QStringLiteral("Sort by"), Fonts::system(TextStyle::callout), ColorRoles::secondary(), m_results));
    m_picker = new SegmentedPicker({orderName(Order::size), orderName(Order::lastOpened)}, m_results);
    m_picker->setAccessibleName(QStringLiteral("Sort by"));
    // The segment's index is cast straight to an Order, and setOrder() casts back, so the names
    // given to the picker have to stand in the order of the enum's values.
    connect(m_picker, &SegmentedPicker::chosen, this, [this](int index) { setOrder(Order(index)); });
    sortRow->addWidget(m_picker);
    listColumn->addLayout(sortRow);
    auto* listCard = new QWidget(m_results);
    auto* listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    listLayout->setSpacing(Spacing::none);
    m_empty = new TextLabel(QStringLiteral("No apps found on this computer."), Fonts::system(TextStyle::body),
                            ColorRoles::secondary(), listCard);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    listLayout->addWidget(m_empty);
    m_model = new AppListModel(this);
    auto* delegate = new AppRowDelegate(AppRowDelegate::Style::storage, this);
    m_list = new RowListView(listCard);
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    // Lets Qt measure one row and use its height for all, so a delegate that gave rows different
    // heights would break the layout.
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("Apps by size"));
    listLayout->addWidget(m_list);
    // Shared by the row's uninstall button and by opening a row. The index has to belong to
    // m_model, since item() is asked for the app at it.
    const auto uninstall = [this](const QModelIndex& index) {
        if (index.isValid() && index.model() == m_model)
            showUninstall(m_model->item(index).app);
    };
    connect(delegate, &AppRowDelegate::uninstallRequested, this, uninstall);
    connect(m_list, &RowListView::openRequested, this, uninstall);
    connect(m_list, &RowListView::menuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { m_list->popUpMenu(rowMenu(index), at); });
    listColumn->addWidget(card(listCard, 6, 14));
    results->addLayout(listColumn);

    auto* link = new InkLinkButton(QStringLiteral("More in Apps"), m_results, 12);
    link->setSystemLinkStyle(12);
    link->setToolTip(QStringLiteral("Search, sort by name, and see what removed apps left behind"));
    connect(link, &QAbstractButton::clicked, this, &StorageAppsView::openApps);
    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(Spacing::xxs);
    linkRow->addWidget(link);
    // The colour is given as a function of the appearance, not as a fixed colour, so it can be
    // resolved for the appearance the symbol is drawn in.
    linkRow->addWidget(new SymbolView(
        QStringLiteral("arrow.right"), 10, [](Appearance a) { return SystemColor::link(a); }, m_results));
    linkRow->addStretch(1);
    results->addLayout(linkRow);
    column->addWidget(m_results);
    column->addStretch(1);
    outer->addWidget(scroll);

    connect(&m_engine, &AppsEngine::changed, this, &StorageAppsView::refresh);
    // Comes last because it touches the tiles, the model and the labels made above. If the engine
    // has scanned before, the page opens with its results at once.
    refresh();
}

StorageAppsView::~StorageAppsView()
{
    // The sheet is tied to this page's engine and app, so it is not left open once the page is
    // gone.
    delete m_sheet;
}

QDateTime StorageAppsView::now() const
{
    return m_parts.clock.now();
}

uint64_t StorageAppsView::total(const InstalledApp& app) const
{
    // An app of 300 MB with 200 MB of data counts as 500 MB; the size order and the share bars
    // both go by this sum.
    return app.bytes + m_engine.leftoverBytes(app);
}

QList<InstalledApp> StorageAppsView::unused() const
{
    return unusedAmong(m_engine.apps(), now());
}

QList<InstalledApp> StorageAppsView::shown() const
{
    // Sorting works on the page's own list, so the engine's order stays as it is. The sorts are
    // stable: apps that tie in every respect keep the order the engine gave them.
    QList<InstalledApp> apps = m_showsOnlyUnused ? unused() : m_engine.apps();
    if (m_order == Order::size) {
        std::stable_sort(apps.begin(), apps.end(),
                         [this](const InstalledApp& a, const InstalledApp& b) { return total(a) > total(b); });
    } else {
        std::stable_sort(apps.begin(), apps.end(), [this](const InstalledApp& a, const InstalledApp& b) {
            // Checked both ways to tell a real difference from a tie. The app used longer ago
            // comes first; if neither was used earlier, the larger total does, so of two apps with
            // equal last use, one of 300 MB stands before one of 50 MB.
            if (lastUsedEarlier(a, b) || lastUsedEarlier(b, a))
                return lastUsedEarlier(a, b);
            return total(a) > total(b);
        });
    }
    return apps;
}

void StorageAppsView::setOrder(Order order)
{
    m_order = order;
    // Keeps the picker in step when the order is set from code and not by a click on it.
    m_picker->setCurrentIndex(int(order));
    refresh();
}

void StorageAppsView::setShowsOnlyUnused(bool on)
{
    m_showsOnlyUnused = on;
    refresh();
}

void StorageAppsView::showUninstall(const InstalledApp& app)
{
    // A request made while a sheet is open is dropped; the sheet's callback clears m_sheet and so
    // allows the next one.
    if (m_sheet)
        return;
    // The callback may run after the page is gone, so it holds a guarded pointer and checks it
    // instead of capturing the page itself.
    QPointer<StorageAppsView> self(this);
    m_sheet = UninstallSheet::present(this, app, m_engine.leftovers(app), m_engine, [self] {
        if (self)
            self->m_sheet = nullptr;
    });
}

void StorageAppsView::openApps()
{
    m_parts.navigator.show(AppDestination::of(SectionTab::appsInstalled));
}

QMenu* StorageAppsView::rowMenu(const QModelIndex& index)
{
    auto* menu = new QMenu(m_list);
    // An index that is invalid or from another model gives an empty menu, never null, so the
    // caller can use the result unchecked.
    if (!index.isValid() || index.model() != m_model)
        return menu;
    // Copied out of the model, because a refresh while the menu is open replaces the entries and
    // the index could then mean another app.
    const InstalledApp app = m_model->item(index).app;
    menu->addAction(QStringLiteral("Show in Folder"), this, [path = app.path()] { FileManager::reveal(path); });
    menu->addAction(QStringLiteral("Uninstall…"), this, [this, app] { showUninstall(app); });
    return menu;
}

bool StorageAppsView::isMeasuring() const
{
    // Asks for the card's own hidden flag, not whether it is on screen, so the answer also holds
    // while the page itself isn't shown.
    return !m_measuring->isHidden();
}

QString StorageAppsView::emptyText() const
{
    return m_empty->isHidden() ? QString() : m_empty->text();
}

void StorageAppsView::showEvent(QShowEvent*)
{
    // Scanning waits until the page is first shown. Coming back to it starts no second scan,
    // neither over existing results nor while one is running.
    if (!m_engine.lastScan() && !m_engine.isScanning())
        m_engine.scan();
}

void StorageAppsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::page.in(this));
}

void StorageAppsView::refresh()
{
    const bool measured = m_engine.lastScan().has_value();
    m_measuring->setVisible(!measured);
    m_results->setVisible(measured);
    // Nothing below is worked out before a scan has finished; the widgets it would fill are hidden
    // until then.
    if (!measured)
        return;

    const QList<InstalledApp> all = m_engine.apps();
    const QList<InstalledApp> notUsed = unused();
    const uint64_t allBytes = m_engine.totalBytesWithData(all);
    const uint64_t unusedTotal = m_engine.totalBytesWithData(notUsed);
    m_tiles[0]->set(CountText::of(all.size(), QStringLiteral("app")), ByteFormat::diskBytes(allBytes),
                    QStringLiteral("With their data"), !m_showsOnlyUnused);
    const bool recorded = std::any_of(all.cbegin(), all.cend(), [](const InstalledApp& a) { return a.usageRecorded; });
    QString caption;
    // Has to be tested before the next case: without usage records no app may count as unused, and
    // the tile would then claim that every app is in use.
    if (!all.isEmpty() && !recorded)
        caption = QStringLiteral("Use isn’t recorded on this system");
    else if (notUsed.isEmpty())
        caption = QStringLiteral("Every app is in use");
    else
        caption = QStringLiteral("%1 app%2, with their data").arg(notUsed.size()).arg(notUsed.size() == 1 ? "" : "s");
    m_tiles[1]->set(QStringLiteral("Not opened in 3 months"), ByteFormat::diskBytes(unusedTotal), caption, m_showsOnlyUnused);
    // With no unused apps the filter could only lead to an empty list, so the tile takes no
    // clicks.
    m_tiles[1]->setEnabled(!notUsed.isEmpty());

    const QList<InstalledApp> list = shown();
    // Starts at 1, not 0, so that the division below is defined even when every total is 0. Totals
    // of 400 and 100 give shares of 1.0 and 0.25. Only shown apps count, so the filter rescales
    // the bars to the largest app left.
    uint64_t largest = 1;
    for (const InstalledApp& app : list)
        largest = std::max(largest, total(app));
    // Taken once for all rows, so that an app's unused mark and its last-opened text are judged at
    // the same moment.
    const QDateTime at = now();
    QList<AppListEntry> entries;
    entries.reserve(list.size());
    for (const InstalledApp& app : list)
        entries << AppListEntry {app, m_engine.leftoverBytes(app), double(total(app)) / double(largest), app.isUnused(at),
                                 app.lastOpenedText(at)};
    m_model->setEntries(entries);
    // The label and the list take turns in the same card: exactly one of them is set visible.
    m_empty->setVisible(list.isEmpty());
    m_list->setVisible(!list.isEmpty());
}

} // namespace sprylo
