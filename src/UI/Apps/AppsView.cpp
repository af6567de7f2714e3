/*
 * Shows the applications page in one of two variants, the installed apps or what removed apps left
 * behind, chosen once by a flag at construction. The constructor builds the widgets empty, and
 * refresh() then fills them from the engine and from a State object that can be shared with
 * another view. User input goes to that state or to the engine, and the engine's changed signal
 * brings the view up to date again. Removal runs through a prepared set, a confirmation and a
 * commit, while an uninstall opens a sheet. The list widgets of one variant do not exist in the
 * other, so code that touches them first tests the flag or the pointer.
 */
#include "UI/Apps/AppsView.h"

#include "UI/Components/Questions/TrashConfirmation.h"

#include "Apps/AppsEngine.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/CountText.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "UI/Apps/AppListModel.h"
#include "UI/Apps/AppRowDelegate.h"
#include "UI/Apps/AppSummaryTile.h"
#include "UI/Apps/AppUpdatesCard.h"
#include "UI/Apps/AppsPageHead.h"
#include "UI/Apps/OrphanRowDelegate.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/DropDown.h"
#include "UI/Components/Widgets/FullDiskAccessBanner.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QCollator>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

QString sizeText(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

void clear(QVBoxLayout* layout)
{
    // takeAt() hands the item over to the caller, so it has to be deleted here. A layout does not
    // own its widgets, so deleting the item alone would leave the widget on screen as a child of
    // its parent.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* l = item->layout())
            delete l;
        delete item;
    }
}

// The bar pinned under the Left behind list: the system's bar material.
class BarSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const Appearance a = Appearance::of(this);
        QColor fill = Palette::surface.resolve(a);
        fill.setAlphaF(0.94);
        p.fillRect(rect(), fill);
        // The one pixel line along the top edge is drawn after the fill, which would otherwise
        // cover it.
        p.fillRect(QRectF(0, 0, width(), 1), SystemColor::separator(a));
    }
};

} // namespace

// ---- AppsView

QString AppsView::sortName(Sort sort)
{
    // Without a default case the compiler can warn when a new Sort value has no name; the empty
    // string after the switch is reached just by a value outside those listed.
    switch (sort) {
    case Sort::size: return QStringLiteral("Size");
    case Sort::lastUsed: return QStringLiteral("Last used");
    case Sort::name: return QStringLiteral("Name");
    }
    return {};
}

// Without a state handed in, the view makes its own, so m_state is never null afterwards. The
// parts parameter is moved from in the initialiser list, so the body has to read m_parts.
AppsView::AppsView(AppsEngine& engine, bool showsLeftBehind, std::shared_ptr<State> state, Parts parts, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_showsLeftBehind(showsLeftBehind)
    , m_state(state ? std::move(state) : std::make_shared<State>())
    , m_parts(std::move(parts))
{
    Q_ASSERT(m_parts.fullDiskAccess);
    // Access is asked for here just when the state holds no answer yet. A second view on the same
    // state reuses the first one's answer, and checkAccessOnActivation() picks up later changes.
    if (!m_state->hasFullDiskAccess)
        m_state->hasFullDiskAccess = m_parts.fullDiskAccess();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->setSpacing(Spacing::none);
    auto* scroll = new PageScrollArea(this);
    QWidget* body = scroll->content();
    QVBoxLayout* column = scroll->pageColumn();
    buildHead(body, column);
    buildTiles(body, column);
    column->addWidget(new AppUpdatesCard(m_engine, m_parts.preferences, body));

    // The tab's list.
    auto* list = new QVBoxLayout;
    list->setSpacing(Spacing::m);
    buildListControls(body, list);
    buildPlaceholder(list);
    buildList(body, list);
    column->addLayout(list);
    column->addStretch(1);
    outer->addWidget(scroll, 1);

    // The bar goes into the outer layout, beside the scroll area and not inside it, so it stays in
    // place while the page scrolls.
    buildLeftoverBar(outer);

    connect(&m_engine, &AppsEngine::changed, this, &AppsView::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            checkAccessOnActivation();
    });
    // This comes last because refresh() writes to the tiles, the banners, the list and the bar,
    // which all have to exist by then.
    refresh();
}

void AppsView::buildHead(QWidget* body, QVBoxLayout* column)
{
    m_head = new AppsPageHead(QStringLiteral("Apps"),
                              QStringLiteral("Every app you installed, the space it takes, and what it leaves behind. "
                                             "Anything removed goes to the Trash first; a Flatpak is uninstalled by "
                                             "Flatpak itself."),
                              m_engine, body);
    column->addWidget(m_head);

    // The banners get a container of their own, so rebuildBanners() can empty its layout without
    // touching the rest of the column, and can hide it whole when there is nothing to tell.
    m_banners = new QWidget(body);
    m_bannersLayout = new QVBoxLayout(m_banners);
    m_bannersLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->addWidget(m_banners);
}

void AppsView::buildTiles(QWidget* body, QVBoxLayout* column)
{
    // Summary tiles.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(Spacing::l);
    // The tiles start without texts because refreshTiles() fills them. Their order is fixed: 0 is
    // the installed apps, 1 the leftovers, 2 the unused apps, and the code elsewhere reaches them
    // by these numbers.
    m_tiles << new AppSummaryTile(QStringLiteral("square.grid.2x2"), ColorRoles::of(Palette::memory), {}, {}, {}, false, body)
            << new AppSummaryTile(QStringLiteral("tray.full"), ColorRoles::of(Palette::reclaim), {}, {}, {}, false, body)
            << new AppSummaryTile(QStringLiteral("moon.zzz"), ColorRoles::of(Palette::warning), {}, {}, {}, false, body);
    m_tiles[1]->setActionable(true);
    m_tiles[2]->setActionable(true);
    m_tiles[1]->setToolTip(QStringLiteral("Show what removed apps left behind"));
    connect(m_tiles[1], &QAbstractButton::clicked, this,
            [this] { m_parts.navigator.show(AppDestination::of(SectionTab::appsLeftBehind)); });
    // From the leftovers variant a click always turns the filter on and leads to the installed
    // apps. The flag is set before navigating, so a view opened on the same state finds it already
    // on. In the installed variant the click flips the flag, so a second click shows all apps
    // again.
    connect(m_tiles[2], &QAbstractButton::clicked, this, [this] {
        if (m_showsLeftBehind) {
            m_state->showsOnlyUnused = true;
            m_parts.navigator.show(AppDestination::of(SectionTab::appsInstalled));
            return;
        }
        m_state->showsOnlyUnused = !m_state->showsOnlyUnused;
        refresh();
    });
    for (AppSummaryTile* tile : std::as_const(m_tiles))
        tiles->addWidget(tile, 1);
    column->addLayout(tiles);
}

// Search and sort over the installed apps; a caption over the leftovers.
void AppsView::buildListControls(QWidget* body, QVBoxLayout* list)
{
    if (!m_showsLeftBehind) {
        auto* controls = new QHBoxLayout;
        controls->setSpacing(Spacing::m);
        m_search = new QLineEdit(body);
        m_search->setPlaceholderText(QStringLiteral("Search apps"));
        m_search->setClearButtonEnabled(true);
        m_search->setMaximumWidth(260);
        // The stored query is put in before the signal is connected. The other way round, a
        // non-empty query would call refreshList() during construction, before buildList() has
        // made the model it fills.
        m_search->setText(m_state->query);
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_state->query = text;
            refreshList();
        });
        controls->addWidget(m_search, 1);
        controls->addStretch(1);
        controls->addWidget(
            new TextLabel(QStringLiteral("Sort by"), Fonts::system(TextStyle::callout), ColorRoles::secondary(), body));
        m_sortPicker = new DropDown(body);
        // Each item carries its Sort value as data, and the change handler reads that instead of
        // the position. The initial selection below does use the value as an index, so the order
        // of this list has to match the numeric values of Sort.
        for (const Sort sort : {Sort::size, Sort::lastUsed, Sort::name})
            m_sortPicker->addItem(sortName(sort), int(sort));
        m_sortPicker->setCurrentIndex(int(m_state->sort));
        m_sortPicker->setAccessibleName(QStringLiteral("Sort by"));
        // Connected after the initial selection, for the same reason as the search field. A new
        // order changes neither tiles nor bar, so refreshing the list is enough.
        connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_state->sort = Sort(m_sortPicker->itemData(index).toInt());
            refreshList();
        });
        controls->addWidget(m_sortPicker);
        list->addLayout(controls);

        // The row is made in this variant alone, which is why refresh() tests the pointer before
        // showing or hiding it.
        m_filterRow = new QWidget(body);
        auto* filter = new QHBoxLayout(m_filterRow);
        filter->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        filter->setSpacing(Spacing::s);
        filter->addWidget(new TextLabel(QStringLiteral("Not opened in 3 months"), Fonts::system(TextStyle::callout),
                                        ColorRoles::secondary(), m_filterRow));
        filter->addWidget(new InfoButton(QStringLiteral("Apps you haven’t opened in 3 months, or that the desktop has no "
                                                        "record of opening. Apps whose use this system doesn’t record "
                                                        "aren’t counted."),
                                         QStringLiteral("unused apps"), 11, m_filterRow));
        auto* showAll = new InkLinkButton(QStringLiteral("Show all"), m_filterRow, 12);
        // The full refresh() is needed here, since the unused tile's highlight and tooltip and
        // this row itself depend on the flag, not just the list.
        connect(showAll, &QAbstractButton::clicked, this, [this] {
            m_state->showsOnlyUnused = false;
            refresh();
        });
        filter->addWidget(showAll);
        filter->addStretch(1);
        list->addWidget(m_filterRow);
    } else {
        auto* caption = new QHBoxLayout;
        caption->setSpacing(Spacing::xxs);
        caption->addWidget(new TextLabel(QStringLiteral("Files from apps that are no longer installed."),
                                         Fonts::system(TextStyle::callout), ColorRoles::secondary(), body));
        caption->addWidget(new InfoButton(QStringLiteral("Only apps from developers with nothing else on this computer are "
                                                         "listed, so a helper for an app you still use is never mistaken for "
                                                         "a leftover. If a name looks like a tool you still use, leave it."),
                                          QStringLiteral("Left behind"), 11, body));
        caption->addStretch(1);
        list->addLayout(caption);
    }
}

void AppsView::buildPlaceholder(QVBoxLayout* list)
{
    // The placeholder and the list share the place under the controls.
    auto* placeholderRow = new QWidget;
    placeholderRow->setMinimumHeight(80);
    placeholderRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* placeholderLayout = new QHBoxLayout(placeholderRow);
    placeholderLayout->setSpacing(Spacing::m);
    placeholderLayout->addStretch(1);
    m_placeholderSpinner = new ActivitySpinner(14, placeholderRow);
    placeholderLayout->addWidget(m_placeholderSpinner, 0, Qt::AlignVCenter);
    m_placeholderText = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary(), placeholderRow);
    m_placeholderText->setObjectName(QStringLiteral("placeholder"));
    placeholderLayout->addWidget(m_placeholderText, 0, Qt::AlignVCenter);
    placeholderLayout->addStretch(1);
    // This card and the list card both sit in the column, and refreshList() sees to it that one is
    // hidden whenever the other is shown.
    m_placeholder = card(placeholderRow, 16, 14);
    list->addWidget(m_placeholder);
}

void AppsView::buildList(QWidget* body, QVBoxLayout* list)
{
    if (!m_showsLeftBehind) {
        m_appModel = new AppListModel(this);
        m_appDelegate = new AppRowDelegate(AppRowDelegate::Style::apps, this);
        m_appList = new RowListView;
        m_appList->setModel(m_appModel);
        m_appList->setItemDelegate(m_appDelegate);
        m_appList->setUniformItemSizes(true);
        m_appList->setAccessibleName(QStringLiteral("Installed apps"));
        // Shared by the row's uninstall button and by opening a row. The guard turns away an
        // invalid index and one from another model, because its row would mean nothing to
        // m_appModel.
        const auto uninstall = [this](const QModelIndex& index) {
            if (index.isValid() && index.model() == m_appModel)
                showUninstall(m_appModel->item(index).app);
        };
        connect(m_appDelegate, &AppRowDelegate::uninstallRequested, this, uninstall);
        connect(m_appList, &RowListView::openRequested, this, uninstall);
        connect(m_appList, &RowListView::menuRequested, this,
                [this](const QModelIndex& index, const QPoint& at) { m_appList->popUpMenu(appMenu(index), at); });
        m_listCard = card(m_appList, 6, 14);
    } else {
        m_orphanDelegate = new OrphanRowDelegate(this);
        m_orphanList = new RowListView;
        m_orphanList->setModel(m_state->orphans.get());
        // The view keeps the selection model it made; the ticks are the shared one.
        QItemSelectionModel* made = m_orphanList->selectionModel();
        // This has to follow setModel(), which installs a fresh selection model of its own. Qt
        // accepts a selection model only when it works on the view's current model, so the ticks
        // must belong to the same orphans model.
        m_orphanList->setSelectionModel(m_state->orphanTicks.get());
        delete made;
        m_orphanList->setItemDelegate(m_orphanDelegate);
        m_orphanList->setUniformItemSizes(true);
        m_orphanList->setTickable(true);
        m_orphanList->setAccessibleName(QStringLiteral("Left behind"));
        // The tick in the row and opening the row do the same thing, so a row can be toggled
        // either way.
        connect(m_orphanDelegate, &OrphanRowDelegate::toggleRequested, m_orphanList, &RowListView::toggleTick);
        connect(m_orphanList, &RowListView::openRequested, m_orphanList, &RowListView::toggleTick);
        // The selection model belongs to the shared state and can outlive this view. Giving this
        // view as the context ends the connection when the view is destroyed.
        connect(m_state->orphanTicks.get(), &QItemSelectionModel::selectionChanged, this, [this] {
            refreshBar();
            m_orphanList->viewport()->update();
        });
        m_listCard = card(m_orphanList, 6, 14);
    }
    list->addWidget(m_listCard);
    if (m_showsLeftBehind) {
        m_smallOrphans = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), body);
        list->addWidget(m_smallOrphans);
    }
}

void AppsView::buildLeftoverBar(QVBoxLayout* outer)
{
    // The leftover bar, pinned under the list.
    m_bar = new BarSurface(this);
    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(Spacing::page, Spacing::l, Spacing::page, Spacing::l);
    barRow->setSpacing(Spacing::l);
    barRow->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, ColorRoles::of(Palette::accentText), m_bar));
    m_barText = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                              ColorRoles::primary(), m_bar);
    barRow->addWidget(m_barText);
    barRow->addStretch(1);
    // Spinner and text share one widget, so refreshBar() can show or hide both with a single call.
    m_barProgress = new QWidget(m_bar);
    auto* progressRow = new QHBoxLayout(m_barProgress);
    progressRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    progressRow->addWidget(new ActivitySpinner(14, m_barProgress));
    progressRow->addWidget(new TextLabel(QStringLiteral("Moving to the Trash…"), Fonts::system(TextStyle::callout),
                                         ColorRoles::secondary(), m_barProgress));
    barRow->addWidget(m_barProgress);
    m_deselect = new StandardButton(QStringLiteral("Deselect all"), StandardButton::ControlSize::regular, m_bar);
    // Clearing the selection is all that is needed: the selectionChanged connection made in
    // buildList() then hides the bar.
    connect(m_deselect, &QAbstractButton::clicked, this, [this] { m_state->orphanTicks->clearSelection(); });
    barRow->addWidget(m_deselect);
    auto* move = new PrimaryButton(QStringLiteral("Move to Trash"), m_bar, PrimaryButton::ControlSize::regular);
    move->setSymbolName(QStringLiteral("trash"));
    // As the Clean up tab's bar: the shortcut acts while the button is on screen and enabled.
    move->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    move->setToolTip(QStringLiteral("Move to Trash (Ctrl+Delete)"));
    m_barMove = move;
    connect(move, &QAbstractButton::clicked, this, &AppsView::moveSelectedToTrash);
    barRow->addWidget(move);
    outer->addWidget(m_bar);
}

AppsView::~AppsView()
{
    // An open sheet is deleted here, while the members its closing callback may write to still
    // exist. Deleting a null pointer does nothing when none is open.
    delete m_sheet;
}

// Reads the clock that was handed in and not the system time directly, so the unused filter, the
// last opened texts and the leftover rows all go by the same source.
QDateTime AppsView::now() const
{
    return m_parts.clock.now();
}

QList<InstalledApp> AppsView::unusedApps() const
{
    return unusedAmong(m_engine.apps(), now());
}

uint64_t AppsView::unusedBytes() const
{
    return m_engine.totalBytesWithData(unusedApps());
}

// One app with recorded use is enough. An empty list gives false as well, so refreshTiles() checks
// for apps before it takes false to mean that the system records nothing.
bool AppsView::recordsUse() const
{
    const auto& apps = m_engine.apps();
    return std::any_of(apps.cbegin(), apps.cend(), [](const InstalledApp& a) { return a.usageRecorded; });
}

// Filters first, then sorts, on a copy, so the engine's own list keeps its order. The sorts are
// stable, so apps that compare equal stay in the engine's order and do not jump about between
// refreshes.
QList<InstalledApp> AppsView::shownApps() const
{
    QList<InstalledApp> apps = m_state->showsOnlyUnused ? unusedApps() : m_engine.apps();
    const QString& query = m_state->query;
    if (!query.isEmpty()) {
        apps.erase(std::remove_if(apps.begin(), apps.end(),
                                  [&query](const InstalledApp& a) {
                                      // An app is dropped just when neither its name nor its
                                      // identifier contains the query, so a match in one of them
                                      // keeps it.
                                      return !a.name.contains(query, Qt::CaseInsensitive)
                                          && !a.bundleIdentifier.contains(query, Qt::CaseInsensitive);
                                  }),
                   apps.end());
    }
    switch (m_state->sort) {
    case Sort::size:
        std::stable_sort(apps.begin(), apps.end(), [this](const InstalledApp& a, const InstalledApp& b) {
            // Largest first, counting the app together with its leftovers: an app of 100 MB with
            // 50 MB of data comes before one of 120 MB with none, as 150 is more than 120.
            return a.bytes + m_engine.leftoverBytes(a) > b.bytes + m_engine.leftoverBytes(b);
        });
        break;
    case Sort::lastUsed: std::stable_sort(apps.begin(), apps.end(), lastUsedEarlier); break;
    case Sort::name: {
        QCollator collator;
        // Numeric mode compares runs of digits as numbers, so “Tool 2” comes before “Tool 10”; a
        // plain character comparison would put them the other way round.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(apps.begin(), apps.end(), [&collator](const InstalledApp& a, const InstalledApp& b) {
            return collator.compare(a.name, b.name) < 0;
        });
        break;
    }
    }
    return apps;
}

QList<Leftover> AppsView::selectedLeftovers() const
{
    return m_state->orphanTicks->selectedLeftovers();
}

void AppsView::toggle(const OrphanGroup& group)
{
    // The rows are brought up to date with the engine first, so the search by identifier runs over
    // its current groups. A group that is no longer among them matches no row, and nothing is
    // toggled.
    m_state->orphans->setGroups(m_engine.orphans(), now());
    for (int row = 0; row < m_state->orphans->groupCount(); ++row)
        if (m_state->orphans->group(row).identifier == group.identifier)
            m_state->orphanTicks->select(m_state->orphans->index(row, 0), QItemSelectionModel::Toggle);
}

void AppsView::moveSelectedToTrash()
{
    // Exactly the ticked items still listed; the ticks of what the engine
    // moved leave with their rows when it publishes its new groups.
    const std::optional<AppsEngine::OrphanRemoval> removal = m_engine.prepareRemoveOrphans(selectedLeftovers());
    // With nothing prepared the method ends before any question is asked. Otherwise the question
    // shows the count and size of the prepared removal, and that same object is committed, so the
    // user confirms the very set that is handed to the engine.
    if (!removal || !TrashConfirmation::confirm(removal->count(), removal->bytes))
        return;
    // The view may be gone by the time the engine calls back. The QPointer is null then, and the
    // callback does nothing.
    QPointer<AppsView> self(this);
    m_engine.commitRemoveOrphans(*removal, [self] {
        if (self)
            self->refresh();
    });
}

void AppsView::showUninstall(const InstalledApp& app)
{
    // One sheet at a time: further requests are ignored until the callback below has set m_sheet
    // back to null.
    if (m_sheet)
        return;
    QPointer<AppsView> self(this);
    m_sheet = UninstallSheet::present(this, app, m_engine.leftovers(app), m_engine, [self] {
        if (self)
            self->m_sheet = nullptr;
    });
}

QAbstractButton* AppsView::rescanButton() const
{
    return m_head->rescanButton();
}

QStringList AppsView::listedApps() const
{
    QStringList names;
    // The leftovers variant has no app model, and behind a placeholder no app counts as listed.
    // isVisibleTo() asks whether the card would show if this view did, so the answer holds even
    // before the page is on screen.
    if (m_appModel && m_listCard->isVisibleTo(this))
        for (const AppListEntry& entry : m_appModel->items())
            names << entry.app.name;
    return names;
}

QString AppsView::placeholderText() const
{
    return m_placeholder->isVisibleTo(this) ? m_placeholderText->text() : QString();
}

QMenu* AppsView::appMenu(const QModelIndex& index)
{
    auto* menu = new QMenu(m_appList);
    // A bad index gives an empty menu and not null, so the caller can pass the result on without a
    // test.
    if (!index.isValid() || index.model() != m_appModel)
        return menu;
    // The app is copied, and the action keeps its own copy, because a refresh while the menu is
    // open can replace the model's entries and leave the index stale.
    const InstalledApp app = m_appModel->item(index).app;
    menu->addAction(QStringLiteral("Uninstall…"), this, [this, app] { showUninstall(app); });
    return menu;
}

QString AppsView::barText() const
{
    return m_barText->text();
}

void AppsView::showEvent(QShowEvent*)
{
    // The first scan, when none has finished yet.
    if (!m_engine.lastScan() && !m_engine.isScanning())
        m_engine.scan();
}

void AppsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::page.in(this));
}

void AppsView::checkAccessOnActivation()
{
    const bool granted = m_parts.fullDiskAccess();
    // The application becomes active often, so a new scan is started just when the answer differs
    // from the stored one. Going from false to true, for example, stores true, scans again and
    // lets refresh() take the banner away.
    if (m_state->hasFullDiskAccess == granted)
        return;
    m_state->hasFullDiskAccess = granted;
    m_engine.scan();
    refresh();
}

void AppsView::showPlaceholder(const QString& text, bool progress)
{
    m_placeholderText->setText(text);
    m_placeholderSpinner->setVisible(progress);
    m_placeholder->show();
    m_listCard->hide();
}

// Brings the whole view up to date and can be called at any time after construction. The bar comes
// after the list because refreshList() sets the leftover groups anew, which can change what is
// ticked.
void AppsView::refresh()
{
    refreshTiles();
    rebuildBanners();
    if (m_filterRow)
        m_filterRow->setVisible(m_state->showsOnlyUnused);
    refreshList();
    refreshBar();
}

void AppsView::refreshTiles()
{
    const auto& apps = m_engine.apps();
    // Until a scan has finished the number of apps is not final, so the title says that counting
    // goes on.
    m_tiles[0]->set(m_engine.lastScan() ? CountText::of(apps.size(), QStringLiteral("app")) : QStringLiteral("Counting apps…"),
                    sizeText(m_engine.totalAppBytes()), QStringLiteral("Installed on this computer"), false);

    const qsizetype groups = m_engine.orphans().size();
    m_tiles[1]->set(QStringLiteral("Left behind"), sizeText(m_engine.totalOrphanBytes()),
                    groups == 0 ? QStringLiteral("Nothing from removed apps")
                                : QStringLiteral("From ") + CountText::of(groups, QStringLiteral("removed app")),
                    m_showsLeftBehind);
    m_tiles[1]->setEnabled(groups > 0);

    const QList<InstalledApp> unused = unusedApps();
    QString caption;
    // This test has to come before the one for an empty unused list. Where no use is recorded, an
    // empty list proves nothing, and the tile would claim that every app is in use.
    if (!apps.isEmpty() && !recordsUse())
        caption = QStringLiteral("Use isn’t recorded on this system");
    else if (unused.isEmpty())
        caption = QStringLiteral("Every app is in use");
    else
        caption = CountText::of(unused.size(), QStringLiteral("app")) + QStringLiteral(", with their data");
    m_tiles[2]->set(QStringLiteral("Not opened in 3 months"), sizeText(unusedBytes()), caption, m_state->showsOnlyUnused);
    // With no unused apps there is nothing to filter for. If the filter is still on at that
    // moment, the “Show all” link in the filter row remains as the way to turn it off.
    m_tiles[2]->setEnabled(!unused.isEmpty());
    m_tiles[2]->setToolTip(m_state->showsOnlyUnused ? QStringLiteral("Show all apps") : QStringLiteral("Show only these apps"));
}

void AppsView::rebuildBanners()
{
    clear(m_bannersLayout);
    // An answer not yet known counts as granted, so the banner appears only after access was found
    // to be missing.
    if (!m_state->hasFullDiskAccess.value_or(true)) {
        auto* banner = new FullDiskAccessBanner(QStringLiteral("Some apps’ leftovers aren’t counted yet."));
        connect(banner, &FullDiskAccessBanner::recheckRequested, this, [this] {
            m_state->hasFullDiskAccess = m_parts.fullDiskAccess();
            refresh();
        });
        m_bannersLayout->addWidget(banner);
    }
    // An empty container left visible would still take up the column's spacing and leave a gap
    // under the head.
    m_banners->setVisible(m_bannersLayout->count() > 0);
}

void AppsView::refreshList()
{
    // Taken once, so all rows of this pass are dated from the same moment.
    const QDateTime at = now();
    if (!m_showsLeftBehind) {
        const QList<InstalledApp> shown = shownApps();
        QList<AppListEntry> entries;
        entries.reserve(shown.size());
        for (const InstalledApp& app : shown)
            entries << AppListEntry {app, m_engine.leftoverBytes(app), 0, false, app.lastOpenedText(at)};
        m_appModel->setEntries(entries);
        // The spinner is for a scan with nothing to show yet. During a rescan the apps already
        // known stay listed.
        if (m_engine.isScanning() && m_engine.apps().isEmpty()) {
            showPlaceholder(QStringLiteral("Calculating every app and its data…"), true);
        } else if (shown.isEmpty()) {
            showPlaceholder(m_state->query.isEmpty() ? QStringLiteral("No apps found on this computer.")
                                                     : QStringLiteral("No apps match “%1”.").arg(m_state->query),
                            false);
        } else {
            m_placeholder->hide();
            m_listCard->show();
        }
        return;
    }

    m_state->orphans->setGroups(m_engine.orphans(), at);
    if (m_engine.isScanning() && m_engine.orphans().isEmpty())
        showPlaceholder(QStringLiteral("Looking for leftovers…"), true);
    else if (m_engine.orphans().isEmpty())
        showPlaceholder(QStringLiteral("Nothing left behind by removed apps."), false);
    else {
        m_placeholder->hide();
        m_listCard->show();
    }
    // The note is hidden at 0, speaks of one leftover at 1 and gives the number from 2 on. It is
    // set apart from the list, so it can also appear under the placeholder.
    const int small = m_engine.smallOrphanCount();
    m_smallOrphans->setVisible(small >= 1);
    m_smallOrphans->setText(small == 1 ? QStringLiteral("1 smaller leftover under 1 MB isn’t listed.")
                                       : QStringLiteral("%1 smaller leftovers under 1 MB each aren’t listed.").arg(small));
}

void AppsView::refreshBar()
{
    // The ticks live in the shared state and may be set while the installed apps are shown, so the
    // variant is tested as well.
    const bool shown = m_showsLeftBehind && m_state->orphanTicks->hasSelection();
    m_bar->setVisible(shown);
    if (!shown)
        return;
    const QList<Leftover> selected = selectedLeftovers();
    m_barText->setText(CountText::of(selected.size(), QStringLiteral("item")) + QStringLiteral(" selected · ")
                       + sizeText(totalBytes(selected)));
    // While a removal runs, both buttons are disabled, so the ticks cannot be cleared from the bar
    // and a second removal cannot be started from it.
    const bool removing = m_engine.isRemovingOrphans();
    m_barProgress->setVisible(removing);
    m_deselect->setEnabled(!removing);
    m_barMove->setEnabled(!removing);
}

} // namespace sprylo
