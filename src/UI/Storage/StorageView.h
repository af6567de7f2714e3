#pragma once

#include "Storage/Controllers/StorageEngine.h"
#include "UI/Components/Widgets/OutOfSight.h"
#include "UI/Storage/CapacityCard.h"
#include "UI/Storage/StoragePageSources.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace sprylo {

class StandardButton;
class ActivitySpinner;
class AppNavigator;
class CleanupListModel;
class CleanupSection;
class SelectionLink;
class ForDevelopersSection;
class FullDiskAccessBanner;
class LargeFilesCard;
class OutcomeBanner;
class PageScrollArea;
class SelectionBar;
class Settings;

// The Storage section's Clean up tab: the capacity card, the cleanup lists
// by what clearing costs, large files and duplicates, the developers' data,
// and the selection bar pinned to the bottom. It observes the one storage
// engine; shown, it reads the startup volume and starts the first cleanup
// scan and a stale breakdown measure.
class StorageView : public QWidget {
    Q_OBJECT
public:
    using Sources = StoragePageSources;

    StorageView(const StorageParts& storage, AppNavigator& navigator, Settings& settings, Sources sources = Sources::system(),
                QWidget* parent = nullptr);

    // The clear-safely button's offer: what clears safely, else what to review, else none.
    static std::optional<CapacityCard::ClearSafely> clearSafely(uint64_t tickedByDefault, uint64_t toReview, bool isScanning,
                                                                const std::optional<TrashRunController::Run>& run);

    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }
    // Reads Full Disk Access and the startup volume again (the application became active).
    void recheck();

    // What stands on the page now, for tests and previews (null where absent).
    CapacityCard* capacityCard() const { return m_capacity; }
    QList<CleanupSection*> sections() const;
    CleanupListModel* cleanupModel() const { return m_cleanup; }
    // The ticks of the cleanup lists, shared by every section.
    SelectionLink* cleanupLink() const { return m_cleanupLink; }
    LargeFilesCard* largeFilesCard() const { return m_largeFiles; }
    ForDevelopersSection* forDevelopers() const { return m_developers; }
    FullDiskAccessBanner* accessBanner() const { return m_banner; }
    OutcomeBanner* outcomeBanner() const { return m_outcome; }
    SelectionBar* selectionBar() const { return m_bar; }
    StandardButton* rescanButton() const { return m_rescan; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The parts of the page, each drawn again from what concerns it.
    struct Part {
        enum : int { header = 1, outcome = 2, capacity = 4, sections = 8, developers = 16, bar = 32, all = 63 };
    };
    void appear();
    void scheduleRefresh(int parts);
    void refresh(int parts);
    void refreshHeader();
    void refreshOutcome();
    void refreshDevelopers();
    void refreshSections();
    void followSections();
    bool focusRowThatStays(const QSet<ItemUrl>& leaving);
    void selectAll(int section);
    void refreshCapacity();
    void refreshBanners();
    void openCheckUpOfCaches();

    StorageParts m_storage;
    AppNavigator& m_navigator;
    Settings& m_settings;
    Sources m_sources;
    bool m_hasFullDiskAccess;
    int m_pendingParts = 0; // parts to draw at the next turn
    // While a move to the Trash goes on, the parts are drawn at most every
    // so often: each report of the run changes the figures, and drawing the
    // capacity card anew for each would cost the window for every item moved.
    QTimer m_refreshTimer;
    QElapsedTimer m_lastRefresh;
    OutOfSight m_outOfSight;

    PageScrollArea* m_scroll;
    QVBoxLayout* m_column;
    StandardButton* m_rescan;
    ActivitySpinner* m_rescanSpinner;
    QWidget* m_outcomeSlot;
    OutcomeBanner* m_outcome = nullptr;
    std::optional<QUuid> m_shownOutcome;
    FullDiskAccessBanner* m_banner = nullptr;
    CapacityCard* m_capacity = nullptr;
    QWidget* m_capacitySlot;
    QWidget* m_sectionsSlot;
    QVBoxLayout* m_sectionsLayout;
    CleanupListModel* m_cleanup;
    SelectionLink* m_cleanupLink;
    QList<CleanupSection*> m_sections;
    LargeFilesCard* m_largeFiles;
    ForDevelopersSection* m_developers = nullptr;
    SelectionBar* m_bar;
};

} // namespace sprylo
