#pragma once

#include "CheckUp/CheckUpPlan.h"
#include "CheckUp/CheckUpResult.h"
#include "CommandLine/PreviewRenderer.h"
#include "CommandLine/PreviewSession.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "SpryloNow/SpryloPlan.h"
#include "SpryloNow/SpryloRun.h"
#include "Storage/Breakdown/DiskTrend.h"
#include "UI/Storage/StoragePageSources.h"

#include <memory>

class QWidget;

namespace sprylo {

class FootprintHistoryStore;
class ImpactLog;
class SpryloNowEngine;
class StorageEngine;

// The screen sets of the preview run, in the order the run calls them. Each
// draws its views through the session's writers; the ones that read this
// computer print developer lines about what they found.
namespace PreviewSets {

// The sample popover (the dashboard) of one scenario, with or without the gauge tip.
QWidget* dashboard(const MemorySnapshot& snapshot, const MemoryActivity& activity, const QList<double>& history,
                   const QList<ProcessGroup>& groups, const VolumeCapacity& volume, bool showsGaugeTip);

// The home page's hero in one scenario, on the page background.
QWidget* hero(PreviewRenderer::Scenario scenario);
// The popover over today's timeline.
QWidget* dayPopover();

void renderDashboard(PreviewSession& session, PreviewRenderer::Scenario scenario);
// Writes menubar-strip.png; returns the widths line ("Menu bar item widths: …").
void renderMenuBarStrip(PreviewSession& session);
void renderDiagnostics(PreviewSession& session);
void renderOnboarding(PreviewSession& session);
void renderBrand(PreviewSession& session);
void renderSpryloNow(PreviewSession& session);
void renderApps(PreviewSession& session);
void renderHealth(PreviewSession& session);
void renderTimeline(PreviewSession& session);
void renderBrowsers(PreviewSession& session);
void printDiskBreakdown(PreviewSession& session);
// The storage engine it built, left in its staged state for the later sets.
std::shared_ptr<StorageEngine> renderStorage(PreviewSession& session);
void renderCheckUp(PreviewSession& session, StorageEngine& storage);
void renderDiskExplorer(PreviewSession& session);
void renderWindow(PreviewSession& session, StorageEngine& storage);

// The regular running applications, in the order the desktop lists them, as
// plan candidates paired with the given sizes (fewer applications, fewer
// candidates); one without a name is called "App".
QList<AppCandidate> sampleCandidates(const QList<uint64_t>& sizes);
// The one-click fix's sample plan over the first four running applications.
SpryloPlan sampleFixPlan();
// The applications a sample run quit, with their desktop entries.
QList<SpryloNowEngine::ClosedApp> sampleClosedApps();
// The one-click fix's sample run: two applications quit, memory given back.
SpryloRun sampleFixRun();
// A page beside a 180-point strip of the sidebar's colour.
QWidget* besideRail(QWidget* page);

// The check-up's sample plan: five caches, the first three running
// applications and three updaters. Reads the running applications each time.
CheckUpPlan sampleCheckUpPlan();
// What the sample check-up did: applications quit, caches moved (one item
// stayed put), the sample updaters turned off.
CheckUpResult sampleCheckUpResult();

// A week of falling free space on the disk and the folders that grew.
DiskTrend sampleTrend();
// The Storage tabs over this computer, with the applications installed on it.
StoragePageSources storagePages();

// A one-click fix engine that records nothing of the user's: no plan, choosing,
// over the given footprint history (none: the user's, read only) and ledger.
std::unique_ptr<SpryloNowEngine> makeFixEngine(PreviewSession& session, std::shared_ptr<FootprintHistoryStore> footprints,
                                               ImpactLog& impact);

// A storage engine that writes only to the private folder (its disk
// history and home-folder map) and the disk-breakdown cache.
std::shared_ptr<StorageEngine> makeStorageEngine(PreviewSession& session,
                                                 const QString& historyFile = QStringLiteral("disk-history.json"));

} // namespace PreviewSets

} // namespace sprylo
