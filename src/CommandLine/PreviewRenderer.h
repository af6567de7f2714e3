#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "Core/VolumeCapacity.h"

#include <QList>
#include <QString>

#include <memory>

namespace sprylo {

class ImpactLog;

// "--render-preview DIR": every screen, card and control drawn to PNG files
// in DIR, light and dark, from sample data and from one scan or refresh of
// this computer. Nothing is shown on screen and nothing of the user's is
// written (the disk-breakdown cache, which every measurement saves, aside).
//
// The sample computer is an 8 GiB one in three states of memory pressure,
// with a fixed list of applications using memory and a ledger of what the
// program did in the last ten days.
namespace PreviewRenderer {

enum class Scenario { healthy, warning, critical };
QList<Scenario> allScenarios();
// "healthy", "warning", "critical": also the word in file names.
QString name(Scenario scenario);

// A new snapshot, dated now.
MemorySnapshot snapshot(Scenario scenario);
// 120 pressure percents, oldest first, climbing from 0.55 p to p with a ripple.
QList<double> history(Scenario scenario);
MemoryActivity activity(Scenario scenario);
VolumeCapacity volume(Scenario scenario);

// Six applications using memory, largest first.
QList<ProcessGroup> sampleGroups();
// A new ledger that lives in memory only, filled over the ten days before now.
std::unique_ptr<ImpactLog> sampleImpact();

// The whole mode. Returns the process's exit status: 0 when every file was
// written, 1 otherwise (each failure has said so on standard error).
int run(const QString& outputDirectory);
// The mode as the program's entry point runs it: the application object on
// the off-screen platform (chosen here, before it exists), then run().
int main(int argc, char** argv, const QString& outputDirectory);

} // namespace PreviewRenderer

} // namespace sprylo
