#pragma once

#include <functional>
#include <memory>

namespace sprylo {

struct AppOwnerIndex;
class Clock;
class ImpactLog;
class LaunchControl;
class NotificationCenter;
class RunningApps;
class Settings;
class SpryloRunLog;

// The program's services, made once by the root beside the engines and kept
// for the life of the process. Engines are built with this record and take
// what they use from it, and pages are handed what they use, so a test that
// gives the root its own clock, settings or home reaches every part that
// reads them. The root owns the objects; the record only points at them, and
// names the types it points at without including them, so the lowest
// feature may take it.
//
// An engine's constructor takes, in this order: the services; its own
// `Sources`, where it reads the machine and what it acts through (readers,
// roots, runners, stores and the engines it works on: the program's are
// this machine's, tests give fixtures); its own `Options`, where it has
// tunables (waits, intervals, limits); and its parent.
//
// A page or a view is built with its `Parts`: the engines and whatever else
// it reads and acts through (the navigator, the preferences, the clock, a
// reader of the machine), handed in by its owner, which keeps them alive. A
// view that only draws takes its `Inputs` instead: a plain value of
// everything it shows, made anew from the parts on each change.
struct Services {
    const Clock* clock = nullptr;
    Settings* settings = nullptr; // the shell's own keys
    // The desktop's notifications; absent in most tests.
    NotificationCenter* notifications = nullptr;
    // The applications running now; absent in most tests: nothing is asked
    // to close or quit then.
    RunningApps* runningApps = nullptr;
    // The one-click fix's record of its runs.
    SpryloRunLog* runLog = nullptr;
    // The ledger of what Sprylo freed and found; absent (previews, some
    // tests): nothing is recorded.
    ImpactLog* impactLog = nullptr;
    // The user's background items, read and turned off through systemd.
    std::shared_ptr<const LaunchControl> launchControl {};
    // The installed applications by the names their folders go by; absent:
    // no folder is traced to an application.
    std::function<AppOwnerIndex()> appOwners {};
};

} // namespace sprylo
