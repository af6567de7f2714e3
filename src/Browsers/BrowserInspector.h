#pragma once

#include "Browsers/BrowserReport.h"
#include "Core/ProcessSample.h"
#include "Memory/ProcessProbe.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace sprylo {

// A running application as the inspector matches it: its main pid and its
// bundle identifier.
struct RunningAppRef {
    int32_t pid = 0;
    std::optional<QString> bundleID;
};

// Turns the running browsers of the catalogue into memory reports. Runs off
// the main thread; touches no shared state.
namespace BrowserInspector {

// Where the inspector's readings come from; tests hand it fakes.
struct Sources {
    // The running applications, in the desktop's order.
    std::function<QList<RunningAppRef>()> runningApps;
    // For each owner pid, the processes it owns (its own included).
    std::function<QHash<int32_t, QList<ProcessSample>>(const QSet<int32_t>&)> processesOwnedBy;
    // A process's arguments; absent when unreadable.
    std::function<std::optional<QStringList>(int32_t)> arguments;
    // A whole browser file (bounded in size); absent when it cannot be read.
    std::function<std::optional<QByteArray>(const QString&)> readFile;

    static Sources system();
    // Running applications and processes as the probe reads them there.
    static Sources over(const ProcessProbeSources& probe);
};

QList<BrowserReport> reports(const QList<RunningAppRef>& runningApps, const Sources& sources = Sources::system());
// The same over the running applications the sources give.
QList<BrowserReport> reports(const Sources& sources = Sources::system());

// What the browser's "Local State" says; absent without a data folder or a
// readable file. The first candidate folder holding the file decides.
std::optional<ChromiumSettings> settings(const Browser& browser, const Sources& sources = Sources::system());

} // namespace BrowserInspector
} // namespace sprylo
