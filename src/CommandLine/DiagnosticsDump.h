#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/VolumeCapacity.h"
#include "Diagnostics/Finding.h"
#include "Diagnostics/LaunchItem.h"
#include "Diagnostics/LoginItemsReader.h"
#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Walk/HomeScanResult.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// The plain-text report of "--diagnose" (and "--scan-home"): what the
// program sees on this computer, from the same engines the application
// runs, printed to standard output. It opens no window and needs no
// display; it applies no remedy and moves nothing to the Trash.
//
// Names that come from outside (unit labels, vendors, desktop-entry names,
// rule titles, file and folder names) are made harmless before they are
// printed or fitted into a column (Core/TerminalText).
//
// Main thread: everything; the engines do their own background work and
// the home scan runs on a thread of its own.
namespace DiagnosticsDump {

// What the storage engine published after one cleanup scan.
struct StorageFacts {
    std::optional<VolumeCapacity> volume;
    std::optional<uint64_t> trashBytes; // absent: the Trash could not be listed
    // What this user's Trash folders on the other disks hold together, and
    // how many of them could not be measured.
    uint64_t otherDisksTrashBytes = 0;
    int otherDisksTrashUnmeasured = 0;
    QList<CleanupCandidate> candidates; // largest first
    uint64_t clearableBytes = 0;        // the caches ticked by default
};

// What one diagnostics scan published, with the login items read beside it.
struct Diagnosis {
    QList<Finding> findings;
    QList<LaunchItem> items;            // the background units, in the engine's order
    bool serviceManagerAnswered = true; // false: the units' states are unknown
    LoginItemsReader::Result loginItems;
};

// What the report reads. The program's are this computer's engines; tests
// give small fakes.
struct Sources {
    std::function<QDateTime()> now;
    std::function<double()> seconds; // a steady clock, for the durations
    std::function<std::optional<MemorySnapshot>()> memory;
    // One full diagnostics scan and the login items (main thread).
    std::function<void(std::function<void(const Diagnosis&)> done)> diagnose;
    // One cleanup scan of a fresh storage engine (main thread).
    std::function<void(std::function<void(const StorageFacts&)> done)> scanCleanup;
    std::function<bool()> fullDiskAccess;
    // The home-folder scan for files of at least `minimumFileBytes`; blocking,
    // called on a thread of its own.
    std::function<HomeScanResult(const QString& home, uint64_t minimumFileBytes)> scanHome;
    QString home;

    static Sources system();
};

inline constexpr uint64_t largeFileBytes = 500'000'000;
inline constexpr int largestFoldersShown = 10;
inline constexpr int largeFilesShown = 15;
inline constexpr int namedItemsShown = 5;

// Prints the whole report from this computer's engines, then calls done:
// with false when a part of it could not be read (the report says which,
// and the rest is printed all the same).
void run(const QStringList& arguments, std::function<void(bool complete)> done);
// The same from the given sources, each piece handed to `print` as it is ready.
void run(const QStringList& arguments, Sources sources, std::function<void(const QString&)> print,
         std::function<void(bool complete)> done);

// "--scan-home" anywhere among the arguments.
bool wantsHomeScan(const QStringList& arguments);

// The pieces of the report, each ending in a line feed.
QString header(const QDateTime& now);
QString memorySection(const std::optional<MemorySnapshot>& snapshot);
QString findingsSection(const QList<Finding>& findings);
QString backgroundItemsSection(const QList<LaunchItem>& items, bool serviceManagerAnswered = true);
QString loginItemsSection(const LoginItemsReader::Result& loginItems);
QString storageSection(const StorageFacts& facts, bool fullDiskAccess, double cleanupSeconds);
QString homeScanSection(const HomeScanResult& result, double seconds, const QString& home, const QDateTime& now);

// Splits at line feeds, drops empty lines, prefixes each remaining line.
QString indent(const QString& text, const QString& prefix);

} // namespace DiagnosticsDump
} // namespace sprylo
