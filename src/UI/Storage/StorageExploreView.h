#pragma once

#include "Storage/Controllers/StorageEngine.h"
#include "UI/Storage/StoragePageSources.h"

#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace sprylo {

class AppNavigator;
class DiskExplorerView;
class DiskTrendCard;
class FolderMapCard;
class FullDiskAccessBanner;
class ImpactLog;
class SystemDataCard;

// The Storage section's Explore tab: the home folder's map, what the system
// keeps for itself and how free space went over the week (what fills the disk
// by category is the Clean up tab's capacity card); while the engine's flag for exploring folders is set, the
// folder explorer in their place.
// It observes the one storage engine and keeps only its copy of whether Full
// Disk Access is granted.
class StorageExploreView : public QWidget {
    Q_OBJECT
public:
    using Sources = StoragePageSources;

    StorageExploreView(const StorageParts& storage, AppNavigator& navigator, ImpactLog& impactLog,
                       Sources sources = Sources::system(), QWidget* parent = nullptr);

    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }
    // Reads Full Disk Access and the startup volume again (the application became active).
    void recheck();
    // Opens the explorer, at a folder when one is given.
    void exploreFolders(const QUrl& folder);

    // What stands on the tab now (null where absent).
    FolderMapCard* folderMapCard() const { return m_map; }
    SystemDataCard* systemDataCard() const { return m_systemData; }
    DiskTrendCard* trendCard() const { return m_trend; }
    FullDiskAccessBanner* accessBanner() const { return m_banner; }
    DiskExplorerView* explorerPage() const; // null unless exploring

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appear();
    void refreshMode();
    void refreshCards();
    void refreshBanner();

    StorageParts m_storage;
    AppNavigator& m_navigator;
    ImpactLog& m_impactLog;
    Sources m_sources;
    bool m_hasFullDiskAccess;
    QStackedLayout* m_stack;
    QScrollArea* m_overview;
    QVBoxLayout* m_column;
    FullDiskAccessBanner* m_banner = nullptr;
    FolderMapCard* m_map;
    SystemDataCard* m_systemData = nullptr;
    DiskTrendCard* m_trend = nullptr;
    DiskExplorerView* m_explorer;
};

} // namespace sprylo
