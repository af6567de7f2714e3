#pragma once

#include "Apps/InstalledApp.h"

#include <QString>
#include <QUrl>

namespace sprylo {

// One available update of an installed application.
struct AppUpdate {
    // Where the newer version was read.
    struct Source {
        enum class Kind {
            flatpak,       // the Flatpak remote the application came from
            debianArchive, // the Debian archive's candidate version
            snap,          // the newer revision snapd offers
            feed,          // the application's own update feed
        };
        Kind kind = Kind::feed;
        QString origin; // the Flatpak remote's name

        // "flatpak(remote: flathub)", "apt" or "feed", as the command line prints it.
        QString text() const;
        bool operator==(const Source&) const = default;
    };

    // Whether the update waits on a choice made elsewhere.
    enum class Wait {
        none,
        held,     // the user held it: it is not installed until the hold ends
        deferred, // automatic refreshes are postponed for now
    };

    InstalledApp app;
    QString installedVersion;
    QString availableVersion;
    Source source;
    Wait wait = Wait::none;

    // "Held", "Postponed", or empty.
    QString waitText() const;

    const QUrl& id() const { return app.url; }
    bool operator==(const AppUpdate&) const = default;
};

} // namespace sprylo
