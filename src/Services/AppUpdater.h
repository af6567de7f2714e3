#pragma once

#include "Apps/AppUpdateChecker.h"
#include "Apps/Appcast.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace sprylo {

class Settings;

// The program's own updates, check only: when an update feed is configured
// (the setting "UpdateFeedOverride", taken only as an https address; the
// program carries no feed of its own, since its package manager updates it),
// it reads the feed, tells of a newer version and links to its page.
// Nothing is downloaded, installed or run.
//
// Main thread. Automatic checks run once a day while they are on; a
// user-started check answers through `userCheckFinished`.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    struct Release {
        QString version;
        std::optional<QUrl> link;
        bool operator==(const Release&) const = default;
    };
    struct CheckResult {
        enum class Kind { available, upToDate, noFeed, failed };
        Kind kind = Kind::failed;
        std::optional<Release> release;
    };

    static constexpr int automaticIntervalMs = 24 * 3600 * 1000;
    static constexpr int firstAutomaticCheckMs = 60 * 1000;

    AppUpdater(Settings& settings, AppUpdateChecker::Fetch fetch, QString currentVersion, QObject* parent = nullptr);
    // An updater that reads its feed over the network, on a connection of
    // its own that goes with it.
    static AppUpdater* overNetwork(Settings& settings, QObject* parent = nullptr);

    // The configured feed, when it is an https address.
    std::optional<QUrl> feedUrl() const;
    // A check can start now: a feed is configured and none runs.
    bool canCheckForUpdates() const;
    // The version a scheduled check found and nobody has looked at yet.
    const std::optional<QString>& pendingVersion() const { return m_pendingVersion; }
    // The newest release found to be newer than this program.
    const std::optional<Release>& available() const { return m_available; }

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);

    // Starts the automatic checks (the first a minute later).
    void start();
    // A check the user asked for; never sets the pending version.
    void checkForUpdates();
    // A check of the automatic schedule (its timer calls it): nothing while
    // automatic checks are off; a newer version becomes the pending one.
    void scheduledCheck();
    // The user looked at the update (or the session ended): no more reminder.
    void attendToUpdate();

Q_SIGNALS:
    void changed();
    void userCheckFinished(const sprylo::AppUpdater::CheckResult& result);

private:
    void check(bool userStarted);

    Settings& m_settings;
    AppUpdateChecker::Fetch m_fetch;
    QString m_currentVersion;
    QTimer m_timer;
    bool m_checking = false;
    std::optional<QString> m_pendingVersion;
    std::optional<Release> m_available;
};

} // namespace sprylo
