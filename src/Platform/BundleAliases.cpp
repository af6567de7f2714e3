/*
 * Translates between the ids an application has on Linux and its one macOS bundle identifier. Both
 * directions rest on the same table: bundleIdentifier() looks ids up in a hash built from it on
 * first use, and linuxIds() walks its rows. Several Linux ids may share a bundle identifier, so
 * the second direction returns a list.
 */
#include "Platform/BundleAliases.h"

#include <QHash>

namespace sprylo::BundleAliases {

// Each Linux id should stand in one row only, since the hash in bundleIdentifier() keeps the last
// row for a repeated key. Row order shows as well: linuxIds() returns ids in this order. A bundle
// identifier that is also a Linux id maps to itself, so translating twice gives the same result as
// translating once.
const QList<Alias>& table()
{
    // Debian packages' desktop ids, Flatpak ids and snap ids of the same
    // application; a Flatpak id equal to the bundle identifier is listed too,
    // so linuxIds() names every form. Applications that exist only on the Mac (Safari, Arc,
    // Music, Podcasts, TV, QuickTime Player, FaceTime, IINA) have none.
    static const QList<Alias> aliases {
        // browsers
        {"google-chrome", "com.google.Chrome"},
        {"google-chrome-beta", "com.google.Chrome"},
        {"google-chrome-unstable", "com.google.Chrome"},
        {"com.google.Chrome", "com.google.Chrome"},
        {"microsoft-edge", "com.microsoft.edgemac"},
        {"microsoft-edge-beta", "com.microsoft.edgemac"},
        {"microsoft-edge-dev", "com.microsoft.edgemac"},
        {"com.microsoft.Edge", "com.microsoft.edgemac"},
        {"brave-browser", "com.brave.Browser"},
        {"brave-browser-beta", "com.brave.Browser"},
        {"brave-browser-nightly", "com.brave.Browser"},
        {"com.brave.Browser", "com.brave.Browser"},
        {"brave_brave", "com.brave.Browser"},
        {"vivaldi-stable", "com.vivaldi.Vivaldi"},
        {"vivaldi-snapshot", "com.vivaldi.Vivaldi"},
        {"com.vivaldi.Vivaldi", "com.vivaldi.Vivaldi"},
        {"vivaldi_vivaldi-stable", "com.vivaldi.Vivaldi"},
        {"chromium", "org.chromium.Chromium"},
        {"chromium-browser", "org.chromium.Chromium"},
        {"org.chromium.Chromium", "org.chromium.Chromium"},
        {"chromium_chromium", "org.chromium.Chromium"},
        {"firefox", "org.mozilla.firefox"},
        {"firefox-esr", "org.mozilla.firefox"},
        {"org.mozilla.firefox", "org.mozilla.firefox"},
        {"firefox_firefox", "org.mozilla.firefox"},
        // media and calls
        {"spotify", "com.spotify.client"},
        {"com.spotify.Client", "com.spotify.client"},
        {"spotify_spotify", "com.spotify.client"},
        {"vlc", "org.videolan.vlc"},
        {"org.videolan.VLC", "org.videolan.vlc"},
        {"vlc_vlc", "org.videolan.vlc"},
        {"Zoom", "us.zoom.xos"},
        {"us.zoom.Zoom", "us.zoom.xos"},
        {"zoom-client_zoom-client", "us.zoom.xos"},
        {"teams", "com.microsoft.teams"},
        {"teams-insiders", "com.microsoft.teams"},
        {"discord", "com.hnc.Discord"},
        {"com.discordapp.Discord", "com.hnc.Discord"},
        {"discord_discord", "com.hnc.Discord"},
        {"slack", "com.tinyspeck.slackmacgap"},
        {"com.slack.Slack", "com.tinyspeck.slackmacgap"},
        {"slack_slack", "com.tinyspeck.slackmacgap"},
        // the program itself
        {"com.meridelkasto.sprylo", "com.meridelkasto.sprylo"},
        {"sprylo", "com.meridelkasto.sprylo"},
    };
    return aliases;
}

QString bundleIdentifier(const QString& linuxId)
{
    // Filled once, at the first call; the language makes the initialization of a local static
    // thread-safe, and later calls only read it.
    static const QHash<QString, QString> byId = [] {
        QHash<QString, QString> h;
        for (const Alias& a : table())
            h.insert(QString::fromLatin1(a.linuxId), QString::fromLatin1(a.bundleIdentifier));
        return h;
    }();
    // An id without a row comes back unchanged, so the result does not tell whether it was known.
    // Case matters: "org.videolan.VLC" has a row and gives "org.videolan.vlc".
    return byId.value(linuxId, linuxId);
}

QStringList linuxIds(const QString& bundleIdentifier)
{
    // Unlike in bundleIdentifier(), an unknown identifier gives an empty list, not itself.
    // "org.mozilla.firefox" gives firefox, firefox-esr, org.mozilla.firefox and firefox_firefox.
    QStringList ids;
    for (const Alias& a : table())
        if (QLatin1String(a.bundleIdentifier) == bundleIdentifier)
            ids << QString::fromLatin1(a.linuxId);
    return ids;
}

} // namespace sprylo::BundleAliases
