#pragma once

#include "SpryloNow/AppActivity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// One running regular application as the plan sees it.
struct AppCandidate {
    int32_t pid = 0;
    QString name; // its process group's name
    std::optional<QString> bundleID;
    uint64_t bytes = 0; // footprint of its whole process group
    bool isFrontmost = false;
    // When its process started (clock ticks after boot), so a pid that comes
    // to belong to another process is told apart; 0 when unknown.
    uint64_t startTicks = 0;
    // The desktop offers a way to ask it to quit (a window in reach, or a
    // quit action it exports); one that cannot be asked is never ticked.
    bool canBeAsked = true;

    bool operator==(const AppCandidate&) const = default;
};

// The short list of running applications the one-click fix offers to quit
// or relaunch: a pure value, built from facts gathered elsewhere.
struct SpryloPlan {
    enum class Action { quit, relaunch };
    enum class Caution { mayBePlaying, mayLoseTabs };

    struct Reason {
        enum class Kind { unused, grew, open };
        Kind kind = Kind::open;
        double seconds = 0; // unused: since the application was last active
        uint64_t bytes = 0; // grew: over the last three hours

        static Reason unused(double seconds) { return {Kind::unused, seconds, 0}; }
        static Reason grew(uint64_t bytes) { return {Kind::grew, 0, bytes}; }
        static Reason open() { return {Kind::open, 0, 0}; }
        bool operator==(const Reason&) const = default;
    };

    struct Item {
        AppCandidate app;
        Action action = Action::quit;
        Reason reason;
        bool isSuggested = false;        // ticked by default
        std::optional<AppActivity> busy; // what it was doing when the plan was built
        std::optional<Caution> caution;

        int32_t id() const { return app.pid; }
        bool operator==(const Item&) const = default;
    };

    static constexpr int maximumItems = 8;
    static constexpr uint64_t minimumBytes = 157'286'400;  // 150 MiB
    static constexpr uint64_t openBytes = 314'572'800;     // 300 MiB
    static constexpr uint64_t growthBytes = 1'073'741'824; // 1 GiB
    static constexpr double idleSeconds = 3600;

    QList<Item> items; // at most 8, in display order

    QList<Item> suggested() const;
    bool operator==(const SpryloPlan&) const = default;

    // `candidates` largest first; `lastActive` from the activity tracker;
    // `recentGrowth` by application name; `restoresWindows` the running
    // browsers that reopen their tabs; `busy` from the busy probe. Where
    // activations cannot be seen (`idleKnown` false) no application counts
    // as unused, so none is ticked for being idle.
    static SpryloPlan build(const QList<AppCandidate>& candidates, const QHash<int32_t, QDateTime>& lastActive,
                            const QDateTime& watchingSince, const QDateTime& now, const QHash<QString, uint64_t>& recentGrowth,
                            const QSet<QString>& restoresWindows, const QHash<int32_t, AppActivity>& busy, bool idleKnown = true);

    static std::optional<Caution> caution(const std::optional<QString>& bundleID, const QSet<QString>& restoresWindows);

    static const QSet<QString>& neverOffered();
    static const QSet<QString>& mayBePlaying();
};

} // namespace sprylo
