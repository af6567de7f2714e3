#include "UI/Storage/StorageView.h"

#include "Core/Settings.h"
#include "Services/AppNavigator.h"
#include "UI/Components/ActivitySpinner.h"
#include "UI/Components/OutcomeBanner.h"
#include "UI/Components/PageScrollArea.h"
#include "UI/Components/SectionHeader.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/DiskMapPanel.h"
#include "UI/Storage/ForDevelopersSection.h"
#include "UI/Components/FullDiskAccessBanner.h"
#include "UI/Storage/LargeFilesCard.h"
#include "UI/Storage/SelectionBar.h"
#include "UI/Components/StandardButton.h"
#include "UI/Storage/StorageQuestions.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace sprylo {

namespace {

// One cleanup section the page wants, in page order.
struct SectionPlan {
    QString title;
    QString info;
    QList<CleanupCandidate> candidates;
    bool isScanning = false;
    QString emptyMessage;
    std::function<void(StorageEngine&)> selectAll; // none: no "Select all"
};

QList<SectionPlan> plan(const StorageEngine& storage)
{
    QList<SectionPlan> sections;
    for (const StorageEngine::CacheGroup& group : StorageEngine::cacheGroups(storage.candidates())) {
        switch (group.kind) {
        case CleanupCost::Kind::notNeeded:
            sections << SectionPlan {QStringLiteral("Not needed anymore"),
                                     QStringLiteral("Nothing uses these. Removing them has no downside."), group.candidates,
                                     false, QString(), [](StorageEngine& s) {
                                         const auto urls = StorageEngine::selectAllURLs(
                                             CleanupCost::Kind::notNeeded, s.candidates(),
                                             [&s](const CleanupCandidate& c) { return s.isHeld(c); });
                                         s.setSelection(s.selection() + QSet<QUrl>(urls.begin(), urls.end()));
                                     }};
            break;
        case CleanupCost::Kind::madeAgain:
            sections << SectionPlan {QStringLiteral("Made again on this computer"),
                                     QStringLiteral("No download. Something takes a little longer once, as each row says."),
                                     group.candidates, false, QString(), [](StorageEngine& s) {
                                         const auto urls = StorageEngine::selectAllURLs(
                                             CleanupCost::Kind::madeAgain, s.candidates(),
                                             [&s](const CleanupCandidate& c) { return s.isHeld(c); });
                                         s.setSelection(s.selection() + QSet<QUrl>(urls.begin(), urls.end()));
                                     }};
            break;
        case CleanupCost::Kind::downloadsAgain:
            sections << SectionPlan {QStringLiteral("Downloaded again when needed"),
                                     QStringLiteral("These come back from the internet when they’re next needed, using your "
                                                    "data and taking time."),
                                     group.candidates, false, QString(), {}};
            break;
        }
    }
    if (sections.isEmpty())
        sections << SectionPlan {QStringLiteral("Caches"), QStringLiteral("Build files and package downloads that tools keep."),
                                 {}, storage.isScanningCleanup(), QStringLiteral("No developer caches or package downloads found."),
                                 {}};
    QList<CleanupCandidate> refilling;
    QList<CleanupCandidate> review;
    for (const CleanupCandidate& candidate : storage.candidates()) {
        if (candidate.rule.safety == CleanupRule::Safety::refillsWithUse)
            refilling << candidate;
        else if (candidate.rule.safety == CleanupRule::Safety::reviewFirst)
            review << candidate;
    }
    if (!refilling.isEmpty())
        sections << SectionPlan {QStringLiteral("Comes back with use"),
                                 QStringLiteral("Apps refill these within days. Worth clearing when you need room now."),
                                 refilling, false, QString(), [](StorageEngine& s) { s.selectAllRefilling(); }};
    if (!review.isEmpty())
        sections << SectionPlan {QStringLiteral("Review before removing"),
                                 QStringLiteral("Your own data. Check each one before removing it."), review, false, QString(), {}};
    return sections;
}

} // namespace

StorageView::StorageView(StorageEngine& storage, AppNavigator& navigator, Settings& settings, Environment environment,
                         QWidget* parent)
    : QWidget(parent)
    , m_storage(storage)
    , m_navigator(navigator)
    , m_settings(settings)
    , m_environment(std::move(environment))
    , m_hasFullDiskAccess(m_environment.hasFullDiskAccess())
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
    connect(m_rescan, &QAbstractButton::clicked, this, [this] { m_storage.scanCleanupCandidates(); });
    accessoryRow->addWidget(m_rescan, 0, Qt::AlignVCenter);
    m_column->addWidget(new SectionHeader(QStringLiteral("Storage"),
                                          QStringLiteral("Everything Sprylo removes goes to the Trash first, so you can put "
                                                         "it back. Keep some disk space free: the system and your apps need room to write."),
                                          accessory));

    m_outcomeSlot = new QWidget;
    auto* outcomeLayout = new QVBoxLayout(m_outcomeSlot);
    outcomeLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->addWidget(m_outcomeSlot);

    m_banner = new FullDiskAccessBanner(QStringLiteral("Desktop, Documents, Downloads and the Trash aren’t counted yet."));
    connect(m_banner, &FullDiskAccessBanner::recheckRequested, this, [this] {
        m_hasFullDiskAccess = m_environment.hasFullDiskAccess();
        refreshBanners();
    });
    m_column->addWidget(m_banner);

    m_capacitySlot = new QWidget;
    auto* capacityLayout = new QVBoxLayout(m_capacitySlot);
    capacityLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->addWidget(m_capacitySlot);

    m_sectionsSlot = new QWidget;
    m_sectionsLayout = new QVBoxLayout(m_sectionsSlot);
    m_sectionsLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_sectionsLayout->setSpacing(Spacing::section);
    m_column->addWidget(m_sectionsSlot);

    m_largeFiles = new LargeFilesCard(storage, m_hasFullDiskAccess);
    m_column->addWidget(m_largeFiles);
    m_column->addStretch(1);

    m_bar = new SelectionBar(storage, this);
    page->addWidget(m_bar);

    for (auto changed : {&StorageEngine::volumeChanged, &StorageEngine::candidatesChanged,
                         &StorageEngine::isScanningCleanupChanged, &StorageEngine::lastCleanupScanChanged,
                         &StorageEngine::outcomeChanged, &StorageEngine::trashChanged, &StorageEngine::trashEmptyingChanged,
                         &StorageEngine::breakdownChanged, &StorageEngine::isMeasuringBreakdownChanged,
                         &StorageEngine::breakdownProgressChanged, &StorageEngine::toolCleanupsChanged,
                         &StorageEngine::aiToolsChanged, &StorageEngine::selectionChanged, &StorageEngine::trashRunChanged,
                         &StorageEngine::runningHoldersChanged})
        connect(&storage, changed, this, &StorageView::scheduleRefresh);
    // Access granted in the settings, or space freed elsewhere, shows on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            recheck();
    });
    refresh();
}

std::optional<CapacityCard::ClearSafely> StorageView::clearSafely(uint64_t tickedByDefault, uint64_t toReview, bool isScanning,
                                                                  const std::optional<StorageEngine::TrashRun>& run)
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
    const bool moving = run && run->phase.kind == StorageEngine::TrashRun::Phase::Kind::moving;
    offer.isEnabled = !isScanning && !moving;
    return offer;
}

void StorageView::recheck()
{
    m_hasFullDiskAccess = m_environment.hasFullDiskAccess();
    m_storage.setVolume(m_environment.startupVolume());
    refreshBanners();
}

QList<CleanupSection*> StorageView::sections() const
{
    return m_sections;
}

void StorageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

void StorageView::appear()
{
    m_storage.setVolume(m_environment.startupVolume());
    if (!m_storage.lastCleanupScan() && !m_storage.isScanningCleanup())
        m_storage.scanCleanupCandidates();
    if (!m_storage.isMeasuringBreakdown())
        m_storage.measureBreakdownIfStale();
}

void StorageView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // Engine changes come in bursts (a scan publishes several properties): draw once.
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

void StorageView::refresh()
{
    const bool scanning = m_storage.isScanningCleanup();
    m_rescan->setVisible(!scanning);
    m_rescan->setEnabled(!scanning);
    m_rescanSpinner->setVisible(scanning);

    // The outcome banner, until dismissed.
    const auto& outcome = m_storage.outcome();
    const std::optional<QUuid> outcomeId = outcome ? std::optional<QUuid>(outcome->id) : std::nullopt;
    if (outcomeId != m_shownOutcome) {
        if (m_outcome) {
            m_outcome->hide();
            m_outcome->deleteLater();
            m_outcome = nullptr;
        }
        if (outcome) {
            m_outcome = new OutcomeBanner(outcome->message, outcome->isSuccess, [this] { m_storage.dismissOutcome(); });
            m_outcomeSlot->layout()->addWidget(m_outcome);
        }
        m_shownOutcome = outcomeId;
    }
    m_outcomeSlot->setVisible(m_outcome != nullptr);

    refreshBanners();
    refreshCapacity();
    refreshSections();

    const QList<ToolCleanup>& cleanups = m_storage.toolCleanups();
    const QList<AIToolUsage>& aiTools = m_storage.aiTools();
    if (cleanups.isEmpty() && aiTools.isEmpty()) {
        if (m_developers) {
            m_developers->hide();
            m_developers->deleteLater();
            m_developers = nullptr;
        }
    } else if (m_developers) {
        m_developers->setLists(cleanups, aiTools);
    } else {
        m_developers = new ForDevelopersSection(cleanups, aiTools, m_settings);
        m_column->insertWidget(m_column->indexOf(m_largeFiles) + 1, m_developers);
    }

    m_bar->setVisible(SelectionBar::isWanted(m_storage));
}

void StorageView::refreshBanners()
{
    m_banner->setVisible(!m_hasFullDiskAccess);
    m_largeFiles->setShowsSkippedFoldersNote(m_hasFullDiskAccess);
}

void StorageView::refreshCapacity()
{
    const auto& volume = m_storage.volume();
    if (!volume) {
        delete m_capacity;
        m_capacity = nullptr;
        m_capacitySlot->hide();
        return;
    }
    CapacityCard::Inputs inputs;
    inputs.volume = *volume;
    inputs.clearableBytes = m_storage.cachesTickedByDefaultBytes();
    inputs.clearSafely = clearSafely(inputs.clearableBytes, m_storage.cachesToReviewBytes(), m_storage.isScanningCleanup(),
                                     m_storage.trashRun());
    inputs.trashBytes = m_storage.trashBytes();
    inputs.trashHiddenNames = m_storage.trashHiddenNames();
    inputs.hasMeasuredTrash = m_storage.hasMeasuredTrash();
    inputs.trashEmptying = m_storage.trashEmptying();
    inputs.breakdown = m_storage.breakdown();
    inputs.isMeasuring = m_storage.isMeasuringBreakdown();
    inputs.progress = m_storage.breakdownProgress();
    if (m_capacity) {
        m_capacity->setInputs(inputs);
    } else {
        m_capacity = new CapacityCard(inputs);
        connect(m_capacity, &CapacityCard::clearSafelyRequested, this, &StorageView::openCheckUpOfCaches);
        connect(m_capacity, &CapacityCard::emptyTrashRequested, this, [this] { StorageQuestions::emptyTrash(m_storage); });
        connect(m_capacity, &CapacityCard::categoryActionRequested, this,
                [this](DiskCategoryAction action) { DiskMapPanel::perform(action, m_navigator); });
        m_capacitySlot->layout()->addWidget(m_capacity);
    }
    m_capacitySlot->show();
}

void StorageView::refreshSections()
{
    const QList<SectionPlan> wanted = plan(m_storage);
    QHash<QString, CleanupSection*> kept;
    for (CleanupSection* section : std::as_const(m_sections)) {
        m_sectionsLayout->removeWidget(section);
        kept.insert(section->title(), section);
    }
    QList<CleanupSection*> sections;
    for (const SectionPlan& p : wanted) {
        CleanupSection* section = kept.take(p.title);
        if (section) {
            section->setCandidates(p.candidates);
            section->setScanning(p.isScanning);
        } else {
            section = new CleanupSection(p.title, p.info, p.candidates, m_storage, p.isScanning, p.emptyMessage,
                                         static_cast<bool>(p.selectAll));
            if (p.selectAll)
                connect(section, &CleanupSection::selectAllRequested, this,
                        [this, selectAll = p.selectAll] { selectAll(m_storage); });
        }
        m_sectionsLayout->addWidget(section);
        sections << section;
    }
    for (CleanupSection* gone : std::as_const(kept)) {
        gone->hide();
        gone->deleteLater();
    }
    m_sections = sections;
}

void StorageView::openCheckUpOfCaches()
{
    // The guided check-up of caches lists what would move before anything does.
    m_navigator.setPage(AppPage::checkUp(CheckUpScope::caches));
    m_navigator.presentWindow();
}

} // namespace sprylo
