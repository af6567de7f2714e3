/*
 * Stacks a scrolling column of storage cards and a folder explorer, and lets the storage engine's
 * exploring flag pick which one shows: a request from the map sets the flag, and its change signal
 * switches the page. The column holds a header, a banner while Full Disk Access is missing, the
 * folder map, and below the map the cards made from the latest disk breakdown. The map stays for
 * the page's life, while the breakdown cards are deleted and made anew. Showing the page asks for
 * scans and measurements, whose results arrive through the signals connected in the constructor.
 */
#include "UI/Storage/StorageExploreView.h"

#include "Core/Clock.h"
#include "Core/DiskSpaceRule.h"
#include "Services/AppNavigator.h"
#include "UI/Components/Widgets/FullDiskAccessBanner.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Storage/DiskExplorerView.h"
#include "UI/Storage/DiskTrendCard.h"
#include "UI/Storage/FolderMapCard.h"
#include "UI/Storage/SystemDataCard.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace sprylo {

namespace {

constexpr int cardSpacing = 20;
constexpr int pageMargin = 24;

} // namespace

StorageExploreView::StorageExploreView(const StorageParts& storage, AppNavigator& navigator, ImpactLog& impactLog,
                                       Sources sources, QWidget* parent)
    : QWidget(parent)
    , m_storage(storage)
    , m_navigator(navigator)
    , m_impactLog(impactLog)
    , m_sources(std::move(sources))
    , m_hasFullDiskAccess(m_sources.hasFullDiskAccess())
{
    m_stack = new QStackedLayout(this);

    m_overview = new QScrollArea;
    m_overview->setFrameShape(QFrame::NoFrame);
    m_overview->setWidgetResizable(true);
    m_overview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    m_overview->viewport()->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    m_column->setSpacing(cardSpacing);
    m_column->addWidget(new SectionHeader(
        QStringLiteral("Storage"),
        QStringLiteral("What’s taking up your disk, folder by folder, including what the system keeps for itself.")));

    FolderMapCard::Options options;
    options.showsWithheldNote = m_hasFullDiskAccess;
    options.clearable = m_storage.selection.cachesTickedByDefaultByHomeFolder();
    options.offersClearSafely = true;
    options.mapHeight = 180;
    options.clock = &m_storage.engine.clock();
    m_map = new FolderMapCard(m_storage.folders, options);
    connect(m_map, &FolderMapCard::exploreRequested, this, &StorageExploreView::exploreFolders);
    // Nothing is cleared from here: the button leads to the check-up page for caches.
    connect(m_map, &FolderMapCard::clearSafelyRequested, this, [this] {
        m_navigator.setPage(AppPage::checkUp(CheckUpScope::caches));
        m_navigator.presentWindow();
    });
    connect(m_map, &FolderMapCard::grantRequested, this, [] { FullDiskAccessExplanation::copyGrantCommand(); });
    m_column->addWidget(m_map);
    m_column->addStretch(1);
    m_overview->setWidget(content);
    content->setAutoFillBackground(false); // the page shows through, in every appearance
    m_stack->addWidget(m_overview);

    m_explorer = new DiskExplorerView(m_storage.folders);
    // The root is restored before the flag drops, so an explorer opened later without a folder
    // starts at the root again.
    connect(m_explorer, &DiskExplorerView::closeRequested, this, [this] {
        m_storage.folders.goBack(m_storage.folders.root());
        m_storage.engine.setExploringFolders(false);
    });
    m_stack->addWidget(m_explorer);

    connect(&m_storage.engine, &StorageEngine::isExploringFoldersChanged, this, &StorageExploreView::refreshMode);
    connect(&m_storage.model, &StorageModel::breakdownChanged, this, &StorageExploreView::refreshCards);
    connect(&m_storage.breakdowns, &BreakdownController::trendChanged, this, &StorageExploreView::refreshCards);
    // New candidates or totals change what the map marks as clearable, so the map is updated in
    // place and the cards below it are left alone.
    connect(&m_storage.model, &StorageModel::candidatesChanged, this,
            [this] { m_map->setClearable(m_storage.selection.cachesTickedByDefaultByHomeFolder()); });
    connect(&m_storage.selection, &CleanupSelection::cacheTotalsChanged, this,
            [this] { m_map->setClearable(m_storage.selection.cachesTickedByDefaultByHomeFolder()); });
    // A permission granted in the settings, or space freed elsewhere, shows on return.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            recheck();
    });

    // The first draw needs the map and both stacked pages to exist, so these calls come last.
    refreshBanner();
    refreshCards();
    refreshMode();
}

DiskExplorerView* StorageExploreView::explorerPage() const
{
    return m_stack->currentWidget() == m_explorer ? m_explorer : nullptr;
}

void StorageExploreView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

// Runs at each show event. The cleanup scan is asked for only while no finished one is on record;
// the breakdown call leaves it to the engine to judge whether the last figures are stale.
void StorageExploreView::appear()
{
    m_storage.engine.setVolume(m_sources.startupVolume());
    if (!m_storage.cleanupScan.lastScan())
        m_storage.engine.scanCleanupCandidates();
    m_storage.engine.measureBreakdownIfStale();
}

void StorageExploreView::recheck()
{
    m_hasFullDiskAccess = m_sources.hasFullDiskAccess();
    m_storage.engine.setVolume(m_sources.startupVolume());
    refreshBanner();
}

void StorageExploreView::exploreFolders(const QUrl& folder)
{
    // The folder is opened before the flag is set, so the explorer is already there when it comes
    // into view. An empty address keeps the folder the explorer stands at.
    if (!folder.isEmpty())
        m_storage.folders.open(folder);
    m_storage.engine.setExploringFolders(true);
}

void StorageExploreView::refreshMode()
{
    m_stack->setCurrentWidget(m_storage.engine.isExploringFolders() ? static_cast<QWidget*>(m_explorer) : m_overview);
}

// The map's note on withheld folders and the banner exclude each other: the note needs access
// granted, the banner needs it missing. A banner already up is kept.
void StorageExploreView::refreshBanner()
{
    m_map->setShowsWithheldNote(m_hasFullDiskAccess);
    if (m_hasFullDiskAccess) {
        delete m_banner;
        m_banner = nullptr;
        return;
    }
    if (m_banner)
        return;
    m_banner = new FullDiskAccessBanner(QStringLiteral("Desktop, Documents and Downloads aren’t in the map yet."));
    connect(m_banner, &FullDiskAccessBanner::recheckRequested, this, [this] {
        m_hasFullDiskAccess = m_sources.hasFullDiskAccess();
        refreshBanner();
    });
    // Index 0 is the header, so the banner lands between it and the map.
    m_column->insertWidget(1, m_banner);
}

// Both cards are dropped first, so without a breakdown they stay null, as the accessors promise.
void StorageExploreView::refreshCards()
{
    delete m_systemData;
    m_systemData = nullptr;
    delete m_trend;
    m_trend = nullptr;
    const std::optional<DiskBreakdown>& breakdown = m_storage.model.breakdown();
    if (!breakdown)
        return;
    // Looked up each time because the banner shifts the map: with a banner the map is at 2 and the
    // card goes to 3, without one it goes to 2.
    const int at = m_column->indexOf(m_map) + 1;
    m_systemData = new SystemDataCard(*breakdown);
    connect(m_systemData, &SystemDataCard::spryloNowRequested, this, [this] {
        m_navigator.setPage(AppPage::spryloNow());
        m_navigator.presentWindow();
    });
    m_column->insertWidget(at, m_systemData);
    if (const std::optional<DiskTrend>& trend = m_storage.breakdowns.trend()) {
        // The volume the breakdown was measured on, not the one read since.
        m_trend = new DiskTrendCard(*trend, DiskSpaceRule::neededFreeBytes(breakdown->volume.totalBytes),
                                    m_storage.engine.clock(), m_sources.appOwners);
        m_column->insertWidget(at + 1, m_trend);
    }
}

} // namespace sprylo
