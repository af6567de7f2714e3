/*
 * Lays out the cleanup page and keeps its parts in step with the storage model, selection and
 * controllers. Their signals name the parts that became out of date, scheduleRefresh gathers these
 * as bits behind one timer, and refresh draws the gathered parts together. The cleanup rows live
 * in one list model, filled from a plan of sections; followSections then matches the cards to that
 * model, reusing those whose title is still there. Parts due while the page is out of sight wait
 * until it shows again.
 */
#include "UI/Storage/StorageView.h"

#include "Core/Settings.h"
#include "Services/AppNavigator.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/FullDiskAccessBanner.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/DiskMapPanel.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/ForDevelopersSection.h"
#include "UI/Storage/LargeFilesCard.h"
#include "UI/Storage/SelectionBar.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StorageQuestions.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace sprylo {

namespace {

// How often the page's parts are drawn at most while a move to the Trash goes on.
constexpr int movingRefreshMs = 1000;

// The cleanup sections the page shows, in page order.
QList<CleanupListModel::Section> plan(const StorageParts& storage)
{
    using Section = CleanupListModel::Section;
    using SelectAll = CleanupListModel::SelectAll;
    // The caches come first, in the order cacheGroups gives. followSections recognises a card by
    // its section's title, so the titles here have to stay distinct.
    QList<Section> sections;
    for (const CleanupSelection::CacheGroup& group : CleanupSelection::cacheGroups(storage.model.candidates())) {
        switch (group.kind) {
        case CleanupCost::Kind::notNeeded:
            sections << Section {QStringLiteral("Not needed anymore"),
                                 QStringLiteral("Nothing uses these. Removing them has no downside."),
                                 group.candidates,
                                 false,
                                 QString(),
                                 SelectAll::notNeeded};
            break;
        case CleanupCost::Kind::madeAgain:
            sections << Section {QStringLiteral("Made again on this computer"),
                                 QStringLiteral("No download. Something takes a little longer once, as each row says."),
                                 group.candidates,
                                 false,
                                 QString(),
                                 SelectAll::madeAgain};
            break;
        case CleanupCost::Kind::downloadsAgain:
            // These cost a download, so the section has no "Select all"; selectAll does nothing
            // for this value.
            sections << Section {QStringLiteral("Downloaded again when needed"),
                                 QStringLiteral("These come back from the internet when they’re next needed, using your "
                                                "data and taking time."),
                                 group.candidates,
                                 false,
                                 QString(),
                                 SelectAll::none};
            break;
        }
    }
    // With no cache groups a placeholder keeps the place at the top, saying whether a scan still
    // runs or nothing was found. It is added before the two sections below, so it shows even when
    // those have rows.
    if (sections.isEmpty())
        sections << Section {QStringLiteral("Caches"),
                             QStringLiteral("Build files and package downloads that tools keep."),
                             {},
                             storage.cleanupScan.isScanning(),
                             QStringLiteral("No developer caches or package downloads found."),
                             SelectAll::none};
    // The remaining sections go by the rule's safety instead of its cost. Candidates with another
    // safety value are passed over here.
    QList<CleanupCandidate> refilling;
    QList<CleanupCandidate> review;
    for (const CleanupCandidate& candidate : storage.model.candidates()) {
        if (candidate.rule.safety == CleanupRule::Safety::refillsWithUse)
            refilling << candidate;
        else if (candidate.rule.safety == CleanupRule::Safety::reviewFirst)
            review << candidate;
    }
    if (!refilling.isEmpty())
        sections << Section {QStringLiteral("Comes back with use"),
                             QStringLiteral("Apps refill these within days. Worth clearing when you need room now."),
                             refilling,
                             false,
                             QString(),
                             SelectAll::refilling};
    if (!review.isEmpty())
        sections << Section {QStringLiteral("Review before removing"),
                             QStringLiteral("Your own data. Check each one before removing it."),
                             review,
                             false,
                             QString(),
                             SelectAll::none};
    return sections;
}

} // namespace

StorageView::StorageView(const StorageParts& storage, AppNavigator& navigator, Settings& settings, Sources sources, QWidget* parent)
    : QWidget(parent)
    , m_storage(storage)
    , m_navigator(navigator)
    , m_settings(settings)
    , m_sources(std::move(sources))
    , m_hasFullDiskAccess(m_sources.hasFullDiskAccess())
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    page->setSpacing(Spacing::none);

    m_scroll = new PageScrollArea(this);
    m_column = m_scroll->pageColumn();
    page->addWidget(m_scroll, 1);

    // The header's accessory: "Rescan", or a spinner while a scan runs.
    auto* accessory = new QWidget;
    auto* accessoryRow = new QHBoxLayout(accessory);
    accessoryRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_rescanSpinner = new ActivitySpinner(14, accessory);
    accessoryRow->addWidget(m_rescanSpinner, 0, Qt::AlignVCenter);
    m_rescan = new StandardButton(QStringLiteral("Rescan"), StandardButton::ControlSize::regular);
    m_rescan->setSymbolName(QStringLiteral("arrow.clockwise"));
    connect(m_rescan, &QAbstractButton::clicked, this, [this] { m_storage.engine.rescan(); });
    accessoryRow->addWidget(m_rescan, 0, Qt::AlignVCenter);
    m_rescanSpinner->standIn(m_rescan, QStringLiteral("Scanning"));
    m_column->addWidget(
        new SectionHeader(QStringLiteral("Storage"),
                          QStringLiteral("Everything Sprylo removes goes to the Trash first, so you can put "
                                         "it back. Keep some disk space free: the system and your apps need room to write."),
                          accessory));

    // The slot holds a fixed place in the column for a banner that comes and goes, so the banner
    // needs no position worked out when it is added. The capacity slot below works the same way.
    m_outcomeSlot = new QWidget;
    auto* outcomeLayout = new QVBoxLayout(m_outcomeSlot);
    outcomeLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->addWidget(m_outcomeSlot);

    m_banner = new FullDiskAccessBanner(QStringLiteral("Desktop, Documents, Downloads and the Trash aren’t counted yet."));
    // Reads only the permission again; the volume is read again by recheck and appear.
    connect(m_banner, &FullDiskAccessBanner::recheckRequested, this, [this] {
        m_hasFullDiskAccess = m_sources.hasFullDiskAccess();
        refreshBanners();
    });
    m_column->addWidget(m_banner);

    m_capacitySlot = new QWidget;
    auto* capacityLayout = new QVBoxLayout(m_capacitySlot);
    capacityLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->addWidget(m_capacitySlot);

    // The link is built on the model, and the cards later need both, so the order matters.
    // Resetting the model is what brings the cards in line with its sections.
    m_cleanup = new CleanupListModel(storage.trashRuns, this);
    m_cleanupLink = new SelectionLink(storage, m_cleanup, this);
    connect(m_cleanup, &QAbstractItemModel::modelReset, this, &StorageView::followSections);
    m_sectionsSlot = new QWidget;
    m_sectionsLayout = new QVBoxLayout(m_sectionsSlot);
    m_sectionsLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_sectionsLayout->setSpacing(Spacing::section);
    m_column->addWidget(m_sectionsSlot);

    m_largeFiles = new LargeFilesCard(storage, m_hasFullDiskAccess);
    m_column->addWidget(m_largeFiles);
    m_column->addStretch(1);

    m_bar = new SelectionBar(storage, this);
    // Placed outside the scroll area, so the bar stays at the bottom of the page while the lists
    // scroll.
    page->addWidget(m_bar);
    connect(m_bar, &SelectionBar::keyboardLeaving, this, &StorageView::focusRowThatStays);

    // Each part follows what it shows: the model, the selection and the
    // controllers announce their own changes.
    m_refreshTimer.setSingleShot(true);
    // The due parts are emptied before drawing starts, so a change announced in the middle of a
    // draw counts as new and gets its own turn instead of being wiped out afterwards.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // Behind another page the parts stay due and are drawn as it shows.
        if (!m_outOfSight.holds(*this))
            refresh(std::exchange(m_pendingParts, 0));
    });
    const StorageModel& model = storage.model;
    // Items that leave take just their rows; the sections are planned again
    // from every candidate only for a new scan, or when a section would be
    // left without rules.
    connect(&model, &StorageModel::itemsLeft, this, [this](const QSet<ItemUrl>& urls) {
        if (!m_cleanup->removeItems(urls))
            scheduleRefresh(Part::sections);
    });
    connect(&model, &StorageModel::candidatesReplaced, this, [this] { scheduleRefresh(Part::sections); });
    connect(&model, &StorageModel::candidatesChanged, this, [this] { scheduleRefresh(Part::capacity); });
    connect(&model, &StorageModel::breakdownChanged, this, [this] { scheduleRefresh(Part::capacity); });
    // The lists are planned again only when other applications hold rules
    // now: a look that found the same ones (a move looks as it starts)
    // changes no row.
    connect(&storage.selection, &CleanupSelection::runningHoldersChanged, this, [this] {
        // The model keeps the holders given by the last refreshSections, so this compares what the
        // rows show with what is true now. The capacity card is refreshed either way.
        const bool changed = m_storage.selection.runningHolders() != m_cleanup->runningHolders();
        scheduleRefresh(Part::capacity | (changed ? int(Part::sections) : 0));
    });
    connect(&storage.selection, &CleanupSelection::cacheTotalsChanged, this, [this] { scheduleRefresh(Part::capacity); });
    connect(&storage.selection, &CleanupSelection::selectionChanged, this, [this] { scheduleRefresh(Part::bar); });
    // A scan touches three parts: the header swaps "Rescan" for the spinner, the capacity card's
    // clearing offer is disabled, and the empty caches section says that it is scanning.
    connect(&storage.cleanupScan, &CleanupScanController::isScanningChanged, this,
            [this] { scheduleRefresh(Part::header | Part::capacity | Part::sections); });
    connect(&storage.cleanupScan, &CleanupScanController::toolCleanupsChanged, this, [this] { scheduleRefresh(Part::developers); });
    // A run disables the clearing offer while it moves items, and may change whether the selection
    // bar is wanted.
    connect(&storage.trashRuns, &TrashRunController::runChanged, this, [this] { scheduleRefresh(Part::capacity | Part::bar); });
    connect(&storage.trashBin, &TrashBinController::contentsChanged, this, [this] { scheduleRefresh(Part::capacity); });
    connect(&storage.trashBin, &TrashBinController::emptyingChanged, this, [this] { scheduleRefresh(Part::capacity); });
    connect(&storage.breakdowns, &BreakdownController::isMeasuringChanged, this, [this] { scheduleRefresh(Part::capacity); });
    connect(&storage.breakdowns, &BreakdownController::progressChanged, this, [this] { scheduleRefresh(Part::capacity); });
    connect(&storage.breakdowns, &BreakdownController::aiToolsChanged, this, [this] { scheduleRefresh(Part::developers); });
    connect(&storage.engine, &StorageEngine::volumeChanged, this, [this] { scheduleRefresh(Part::capacity); });
    connect(&storage.engine, &StorageEngine::outcomeChanged, this, [this] { scheduleRefresh(Part::outcome); });
    // Access granted in the settings, or space freed elsewhere, shows on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            recheck();
    });
    // Drawn directly instead of through the timer, so the page is filled before it is first shown.
    refresh(Part::all);
}

// Picks the one offer the capacity card makes; clearing wins over reviewing. With 300 bytes ticked
// by default and 500 to review it offers to clear 300; with 0 and 500 it offers to review 500;
// with 0 and 0 there is no offer.
std::optional<CapacityCard::ClearSafely> StorageView::clearSafely(uint64_t tickedByDefault, uint64_t toReview, bool isScanning,
                                                                  const std::optional<TrashRunController::Run>& run)
{
    CapacityCard::ClearSafely offer;
    if (tickedByDefault > 0) {
        offer.kind = CapacityCard::ClearSafely::Kind::clear;
        offer.bytes = tickedByDefault;
    } else if (toReview > 0) {
        offer.kind = CapacityCard::ClearSafely::Kind::review;
        offer.bytes = toReview;
    } else {
        return std::nullopt;
    }
    // A run can still be on record after its moving phase, so the phase is tested and not just the
    // run's presence.
    const bool moving = run && run->phase.kind == TrashRunController::Run::Phase::Kind::moving;
    // A scan or a move leaves the offer in sight but disabled, so the card doesn't lose it for the
    // duration.
    offer.isEnabled = !isScanning && !moving;
    return offer;
}

void StorageView::recheck()
{
    m_hasFullDiskAccess = m_sources.hasFullDiskAccess();
    // The capacity card isn't drawn from here: it follows the engine's volumeChanged signal. The
    // permission has no such signal, so the banners are refreshed by hand.
    m_storage.engine.setVolume(m_sources.startupVolume());
    refreshBanners();
}

QList<CleanupSection*> StorageView::sections() const
{
    return m_sections;
}

// Moves the keyboard off rows that are about to leave and returns true, or returns false when no
// visible list has such a row. Of rows 0 to 4, if 2 and 3 leave, row 4 gets the keyboard; if 3 and
// 4 leave, nothing follows them and row 2 gets it.
bool StorageView::focusRowThatStays(const QSet<ItemUrl>& leaving)
{
    // The lists in reading order, each with the link that knows its rows' files.
    QList<std::pair<QAbstractItemView*, SelectionLink*>> lists;
    // The cleanup cards share one model and so one link; the large files and the duplicates bring
    // their own.
    for (CleanupSection* section : std::as_const(m_sections))
        lists.append({section->list(), m_cleanupLink});
    lists.append({m_largeFiles->list(), m_largeFiles->link()});
    if (DuplicatesSection* copies = m_largeFiles->duplicates())
        lists.append({copies->list(), copies->link()});
    // The first list a moved row is in: the row after the last one that
    // goes, else the one before the first. A list that goes whole takes the
    // keyboard too: as its card goes, it goes on to what followed the card.
    for (const auto& [list, link] : std::as_const(lists)) {
        if (!list->isVisible())
            continue;
        const QAbstractItemModel* model = list->model();
        // Rows are counted below the list's root index, because a cleanup list shows just one
        // section of the shared model.
        const QModelIndex root = list->rootIndex();
        // A row leaves only when all its files do: with two of its three files leaving, it stays.
        // The test for an empty list is needed because all_of is true for no files, which would
        // make a row without files count as leaving.
        const auto goes = [&](int row) {
            const QList<ItemUrl> urls = link->urls(model->index(row, 0, root));
            return !urls.isEmpty()
                && std::all_of(urls.cbegin(), urls.cend(), [&leaving](const ItemUrl& url) { return leaving.contains(url); });
        };
        const int rows = model->rowCount(root);
        int first = -1;
        int last = -1;
        for (int row = 0; row < rows; ++row)
            if (goes(row)) {
                first = first < 0 ? row : first;
                last = row;
            }
        if (first < 0)
            continue;
        int stays = -1;
        // The search forward stops at the first row that stays. The backward one below starts only
        // if this found nothing, since it tests the same variable.
        for (int row = last + 1; row < rows && stays < 0; ++row)
            stays = goes(row) ? -1 : row;
        for (int row = first - 1; row >= 0 && stays < 0; --row)
            stays = goes(row) ? -1 : row;
        // The link alone ticks rows: the current row moves without a selection.
        list->selectionModel()->setCurrentIndex(model->index(stays >= 0 ? stays : first, 0, root), QItemSelectionModel::NoUpdate);
        list->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

// Draws what fell due out of sight before appear asks the engine for new figures.
void StorageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_cleanup->setFollowingRun(true);
    if (m_outOfSight.shown() && m_pendingParts != 0) {
        // When the timer has fired behind another page, the parts stay due with no timer running,
        // and scheduleRefresh merely adds to them. This draw is what gets them moving again;
        // without it later changes would pile up unseen.
        m_refreshTimer.stop();
        refresh(std::exchange(m_pendingParts, 0));
    }
    appear();
}

void StorageView::hideEvent(QHideEvent* event)
{
    // Out of sight, the cleanup rows let a move's steps pass and catch up
    // as the page shows again.
    QWidget::hideEvent(event);
    m_cleanup->setFollowingRun(false);
}

void StorageView::appear()
{
    m_storage.engine.setVolume(m_sources.startupVolume());
    // A first scan is started only if none has finished and none is running. Otherwise, also while
    // that first scan is under way, the engine is just told that the page is back.
    if (!m_storage.cleanupScan.lastScan() && !m_storage.cleanupScan.isScanning())
        m_storage.engine.scanCleanupCandidates();
    else
        m_storage.engine.storagePageShownAgain();
    // A measurement already running is left to finish instead of being asked for again.
    if (!m_storage.breakdowns.isMeasuring())
        m_storage.engine.measureBreakdownIfStale();
}

// Adds parts to the set that is due, given as Part bits, and starts the timer if nothing was due
// before. Signal handlers call this instead of refresh, so ten signals in one turn lead to one
// draw.
void StorageView::scheduleRefresh(int parts)
{
    // Has to be read before the new bits are added, or it would be true for the first request as
    // well and the timer would never start.
    const bool pending = m_pendingParts != 0;
    m_pendingParts |= parts;
    const bool moving = m_storage.trashRuns.isMoving();
    // The draw already due will include the new parts. The timer is brought forward only if it
    // still has time to run: one that has fired or is due at once is left as it is, which also
    // keeps parts held out of sight from being drawn early.
    if (pending) {
        // The end of a move is drawn at once.
        if (!moving && m_refreshTimer.remainingTime() > 0)
            m_refreshTimer.start(0);
        return;
    }
    // Changes come in bursts (a scan publishes several properties): each part
    // is drawn once, at the next turn. During a move they come with every
    // report of the run: the figures follow it once a second, what
    // they cost follows the time the run takes, not its number of items.
    int waitMs = 0;
    // If the last draw began 300 ms ago during a move, the next waits 700 ms; if it began 1500 ms
    // ago, the difference is negative and is raised to 0. Outside a move the wait stays 0, which
    // means the next turn of the event loop.
    if (moving && m_lastRefresh.isValid())
        waitMs = int(std::max<qint64>(0, movingRefreshMs - m_lastRefresh.elapsed()));
    m_refreshTimer.start(waitMs);
}

void StorageView::refresh(int parts)
{
    // Timed from the start of a draw, so the time spent drawing counts towards the wait that
    // scheduleRefresh works out.
    m_lastRefresh.start();
    if (parts & Part::header)
        refreshHeader();
    if (parts & Part::outcome)
        refreshOutcome();
    // The banners have no bit of their own and go along with the capacity card.
    if (parts & Part::capacity) {
        refreshBanners();
        refreshCapacity();
    }
    if (parts & Part::sections)
        refreshSections();
    if (parts & Part::developers)
        refreshDevelopers();
    if (parts & Part::bar)
        m_bar->setVisible(SelectionBar::isWanted(m_storage));
}

void StorageView::refreshHeader()
{
    const bool scanning = m_storage.cleanupScan.isScanning();
    m_rescan->setVisible(!scanning);
    m_rescan->setEnabled(!scanning);
    m_rescanSpinner->setVisible(scanning);
}

void StorageView::refreshOutcome()
{
    // The outcome banner, until dismissed.
    const auto& outcome = m_storage.engine.outcome();
    const std::optional<QUuid> outcomeId = outcome ? std::optional<QUuid>(outcome->id) : std::nullopt;
    // Outcomes are told apart by their id, so hearing of the same one again leaves its banner
    // standing. Two empty ids are equal too, and then nothing happens.
    if (outcomeId != m_shownOutcome) {
        if (m_outcome) {
            m_outcome->discard();
            m_outcome = nullptr;
        }
        if (outcome) {
            m_outcome = new OutcomeBanner(outcome->message, outcome->isSuccess);
            // The engine holds the outcome, so dismissal goes there. The banner is dropped here
            // once the id no longer matches.
            connect(m_outcome, &OutcomeBanner::dismissed, this, [this] { m_storage.engine.dismissOutcome(); });
            m_outcomeSlot->layout()->addWidget(m_outcome);
        }
        m_shownOutcome = outcomeId;
    }
    // A hidden widget takes no room in a box layout, so an empty slot leaves no gap below the
    // header.
    m_outcomeSlot->setVisible(m_outcome != nullptr);
}

// The section exists only while there is a cleanup or an AI tool to list. It is made at the first
// of them, given new lists in place after that, and removed when both lists are empty.
void StorageView::refreshDevelopers()
{
    const QList<ToolCleanup>& cleanups = m_storage.cleanupScan.toolCleanups();
    const QList<AIToolUsage>& aiTools = m_storage.breakdowns.aiTools();
    if (cleanups.isEmpty() && aiTools.isEmpty()) {
        if (m_developers) {
            // Hidden at once, because deleteLater leaves the widget alive until control is back in
            // the event loop.
            m_developers->hide();
            m_developers->deleteLater();
            m_developers = nullptr;
        }
    } else if (m_developers) {
        m_developers->setLists(cleanups, aiTools);
    } else {
        m_developers = new ForDevelopersSection(cleanups, aiTools, m_settings, m_sources.appOwners);
        // The place is worked out from the large files card, which puts the section right below it
        // and above the stretch that ends the column.
        m_column->insertWidget(m_column->indexOf(m_largeFiles) + 1, m_developers);
    }
}

void StorageView::refreshBanners()
{
    // One of the two is shown at a time: the banner while access is missing, the note on skipped
    // folders once it is granted.
    m_banner->setVisible(!m_hasFullDiskAccess);
    m_largeFiles->setShowsSkippedFoldersNote(m_hasFullDiskAccess);
}

void StorageView::refreshCapacity()
{
    const auto& volume = m_storage.engine.volume();
    // Without a volume there is nothing to measure against, so the card goes and its slot is
    // hidden. The next refresh that has a volume makes a new card.
    if (!volume) {
        delete m_capacity;
        m_capacity = nullptr;
        m_capacitySlot->hide();
        return;
    }
    // The card gets its figures as one complete set each time, whichever signal led here, so they
    // all come from the same moment.
    CapacityCard::Inputs inputs;
    inputs.volume = *volume;
    inputs.clearableBytes = m_storage.selection.cachesTickedByDefaultBytes();
    // Reads clearableBytes, so that has to be filled in first. The offer to clear and the
    // clearable figure therefore name the same amount.
    inputs.clearSafely = clearSafely(inputs.clearableBytes, m_storage.selection.cachesToReviewBytes(),
                                     m_storage.cleanupScan.isScanning(), m_storage.trashRuns.run());
    inputs.trashBytes = m_storage.trashBin.bytes();
    inputs.trashItems = m_storage.trashBin.items();
    inputs.otherTrashBytes = m_storage.trashBin.otherDisksBytes();
    inputs.otherTrashItems = m_storage.trashBin.otherDisksItems();
    inputs.trashHiddenNames = m_storage.trashBin.hiddenNames();
    inputs.hasMeasuredTrash = m_storage.trashBin.hasMeasured();
    inputs.trashEmptying = m_storage.trashBin.emptying();
    // Before the first measurement the breakdown is left at its default, and the card still shows
    // the volume and the Trash.
    if (const std::optional<DiskBreakdown>& breakdown = m_storage.model.breakdown())
        inputs.breakdown = *breakdown;
    inputs.isMeasuring = m_storage.breakdowns.isMeasuring();
    inputs.progress = m_storage.breakdowns.progress();
    if (m_capacity) {
        m_capacity->setInputs(inputs);
    } else {
        // The clock is handed over as a function, so the card can ask for the present time later
        // instead of keeping the time it was made. A card that exists is given new inputs above,
        // and its signals are thus connected just once.
        m_capacity = new CapacityCard(
            inputs, [this] { return m_storage.engine.now(); }, m_sources.appOwners);
        connect(m_capacity, &CapacityCard::clearSafelyRequested, this, &StorageView::openCheckUpOfCaches);
        connect(m_capacity, &CapacityCard::emptyTrashRequested, this, [this] { StorageQuestions::emptyTrash(m_storage.engine); });
        connect(m_capacity, &CapacityCard::categoryActionRequested, this,
                [this](DiskCategoryAction action) { DiskMapPanel::perform(action, m_navigator); });
        m_capacitySlot->layout()->addWidget(m_capacity);
    }
    m_capacitySlot->show();
}

void StorageView::refreshSections()
{
    // The holders go in before the sections, so the new sections are set with the current holders
    // known. This also updates what the runningHoldersChanged handler compares against.
    m_cleanup->setRunningHolders(m_storage.selection.runningHolders());
    m_cleanup->setSections(plan(m_storage));
    // A reset of the model has normally run followSections by now; this covers the case where
    // there are still no cards.
    if (m_sections.isEmpty())
        followSections();
}

void StorageView::followSections()
{
    // The cards stand for the model's sections; a card follows its section
    // through new contents and a new place by itself. Only a section that
    // comes gets a card, and only the card of one that went goes: the
    // keyboard on a card that stays stays there, and from one that went it
    // goes on to the card that followed.
    QStringList titles;
    for (const CleanupListModel::Section& section : m_cleanup->sections())
        titles << section.title;
    QStringList shown;
    for (const CleanupSection* section : std::as_const(m_sections))
        shown << section->title();
    // Same titles in the same order: the cards stay where they are in the layout and are only told
    // their row again.
    if (titles == shown && !m_sections.isEmpty()) {
        for (qsizetype row = 0; row < m_sections.size(); ++row)
            m_sections[row]->setRow(int(row));
        return;
    }
    // Say the cards are "Caches" and "Review before removing", and the model now has "Not needed
    // anymore" and "Review before removing". The "Caches" card goes, the review card is kept and
    // lands at row 1, and a new card is made for row 0.
    QHash<QString, CleanupSection*> kept;
    for (CleanupSection* section : std::as_const(m_sections)) {
        // Keeps one card for a title; a second card with the same title goes, since the table can
        // hold just one.
        if (titles.contains(section->title()) && !kept.contains(section->title())) {
            kept.insert(section->title(), section);
            continue;
        }
        section->hide();
        section->deleteLater();
    }
    m_sections.clear();
    for (int row = 0; row < m_cleanup->rowCount(); ++row) {
        // Gives null for a title without a card. Titles were gathered from the same model, so a
        // row number fits both.
        CleanupSection* section = kept.value(titles.at(row));
        if (section) {
            section->setRow(row);
            // Taking a widget out of a layout neither hides nor deletes it, so the card can change
            // place and keep its state.
            m_sectionsLayout->removeWidget(section);
        } else {
            section = new CleanupSection(*m_cleanup, row, *m_cleanupLink, m_storage);
            connect(section, &CleanupSection::selectAllRequested, this, [this, section] {
                // The row is looked up at the click, because the card may have moved since it was
                // connected. A card that has left the list but isn't deleted yet gives -1 and is
                // ignored.
                const int at = int(m_sections.indexOf(section));
                if (at >= 0)
                    selectAll(at);
            });
        }
        // Cards that are leaving stay in the layout until they are deleted. Inserting by row puts
        // the current ones ahead of them, in the model's order.
        m_sectionsLayout->insertWidget(row, section);
        section->show(); // the page may be on screen already: the card shows at once, not at the next turn
        m_sections << section;
    }
}

// Carries out "Select all" for the section at a row, which must not be negative; a row past the
// end does nothing. Review and download sections have the value none, so nothing is ticked for
// them.
void StorageView::selectAll(int row)
{
    if (row >= m_cleanup->rowCount())
        return;
    // What "Select all" ticks is the engine's rule: held rules stay out.
    const auto kindOf = [](CleanupListModel::SelectAll selectAll) {
        // Called just for the two cost kinds handled below; another value would come out as
        // madeAgain.
        return selectAll == CleanupListModel::SelectAll::notNeeded ? CleanupCost::Kind::notNeeded : CleanupCost::Kind::madeAgain;
    };
    switch (m_cleanup->sections().at(row).selectAll) {
    case CleanupListModel::SelectAll::none: return;
    case CleanupListModel::SelectAll::refilling: m_storage.selection.selectAllRefilling(); return;
    case CleanupListModel::SelectAll::notNeeded:
    case CleanupListModel::SelectAll::madeAgain: {
        const auto urls = CleanupSelection::selectAllURLs(
            kindOf(m_cleanup->sections().at(row).selectAll), m_storage.model.candidates(),
            [this](const CleanupCandidate& c) { return m_storage.selection.isHeld(c); });
        // Adds to the selection instead of replacing it, so ticks in other sections stay. With 3
        // files ticked and 4 to add, one of them already ticked, 6 are ticked afterwards.
        m_storage.selection.setSelection(m_storage.selection.selection() + QSet<ItemUrl>(urls.begin(), urls.end()));
        return;
    }
    }
}

void StorageView::openCheckUpOfCaches()
{
    // The guided check-up of caches lists what would move before anything does.
    m_navigator.setPage(AppPage::checkUp(CheckUpScope::caches));
    m_navigator.presentWindow();
}

} // namespace sprylo
