#pragma once

#include "Apps/AppUpdate.h"
#include "Apps/InstalledApp.h"
#include "Platform/ToolRunner.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

namespace sprylo {

// Tells which installed applications have a newer version, reading only:
// the Flatpak remotes' data for Flatpaks (`flatpak remote-ls --updates`),
// the Debian archive's candidate for packages (`apt-cache policy`), snapd's
// offer for snaps (`snap refresh --list`, with the user's holds), and
// otherwise the https update feed an application names. Nothing is
// downloaded or installed. Without a network the package tools answer from
// what they cached or not at all, and a feed gives nothing: each application
// whose source could not be read is reported with the reason, as is each
// whose entry names a feed that can't be checked (not https, or no
// installed version to compare with).
namespace AppUpdateChecker {

// What one fetch gave: the body of a 200 answer, or why there is none.
struct FetchAnswer {
    std::optional<QByteArray> body;
    QString failure; // without a body: what went wrong, in a few words ("Connection refused", "HTTP 404")

    FetchAnswer(std::optional<QByteArray> b = std::nullopt, QString why = {})
        : body(std::move(b))
        , failure(std::move(why))
    {
    }
    FetchAnswer(std::nullopt_t) {}
};

// Fetches one https address and answers once, on the main thread.
using Fetch = std::function<void(const QUrl& url, std::function<void(FetchAnswer)> reply)>;

// Where a check reads the machine and the feeds; the program's are this
// machine's, tests give fixtures.
struct Sources {
    const ToolRunner* runner = nullptr;                            // null: the system's
    Fetch fetch;                                                   // empty: feeds are not read
    QString systemVersion;                                         // for feeds' minimum system versions
    QString aptListsFolder = QStringLiteral("/var/lib/apt/lists"); // the Debian package lists apt-cache reads
};

// An application whose source could not be read.
struct Failure {
    QString appName;
    QString reason; // a sentence ending in "."
    QUrl app;       // the application (its identity)
    bool operator==(const Failure&) const = default;
};

// What a check found and what it could not read.
struct Result {
    QList<AppUpdate> updates; // by application name
    int checkedCount = 0;     // the applications whose source answered
    QList<QUrl> checkedApps;  // which ones they are
    QList<Failure> failures;  // the others, by application name
    // When the Debian archive was asked: when its package lists were last
    // brought up to date (absent when that can't be read).
    std::optional<QDateTime> packageListsUpdated;

    // The check as it stands for the applications installed now: what it
    // found and could not read of an application since removed is no
    // longer a figure of this computer.
    Result among(const QList<InstalledApp>& apps) const;
    // How many of the applications could be checked now but are neither
    // answered for nor failed in this check: installed, or made checkable,
    // since it ran. They are not checked yet, never up to date.
    int notCheckedCount(const QList<InstalledApp>& apps, const Sources& sources) const;
};

// At most this many feeds are read at once.
inline constexpr int maxRequestsInFlight = 6;
// A feed larger than this is not read.
inline constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;
inline constexpr int requestTimeoutMs = 10'000;

// How many of the applications can be checked: a Flatpak (with the flatpak
// tool), a snap (with the snap tool), a Debian package (with apt-cache), or
// an application naming an https feed and its version.
int checkableCount(const QList<InstalledApp>& apps, const Sources& sources);

// Checks them all; `done` gets what was found, on the main thread, unless
// `context` is gone by then.
void check(const QList<InstalledApp>& apps, const Sources& sources, QObject* context, std::function<void(const Result&)> done);

// The running kernel's version, standing in for the system version feeds name.
QString systemVersion();

// Reads feeds through a network access manager: https only (also after a
// redirect), a 10 s time-out, "Sprylo/<version>" as the user agent, at most
// maxFeedBytes, and only a 200 answer counts.
Fetch networkFetch(QNetworkAccessManager* network);

} // namespace AppUpdateChecker
} // namespace sprylo
