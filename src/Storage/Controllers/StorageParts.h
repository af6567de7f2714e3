#pragma once

namespace sprylo {

class BreakdownController;
class CleanupScanController;
class CleanupSelection;
class FolderExplorer;
class HomeScanController;
class StorageEngine;
class StorageModel;
class TrashBinController;
class TrashController;
class TrashRunController;

// What a storage page works with: the engine for its operations, and the
// parts it owns, each of which holds and announces its own state. A page
// reads a figure from the part that announces it and subscribes to that
// part; the engine passes nothing on. Every member outlives the page.
struct StorageParts {
    StorageEngine& engine;
    StorageModel& model;
    CleanupSelection& selection;
    CleanupScanController& cleanupScan;
    TrashController& trash; // the one road to the Trash
    TrashRunController& trashRuns;
    TrashBinController& trashBin;
    HomeScanController& homeScans;
    BreakdownController& breakdowns;
    FolderExplorer& folders;
};

} // namespace sprylo
