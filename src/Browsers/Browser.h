#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// One web browser the program knows by name.
struct Browser {
    enum class Engine { chromium, webkit, gecko };

    QString bundleID; // how a running application is recognised
    QString name;     // shown to the user and used in sentences
    Engine engine = Engine::chromium;
    // Chromium browsers: the data folder (holding "Local State" and the
    // profiles) relative to the user's configuration folder (~/.config).
    std::optional<QString> chromiumDataFolder;
    // Where the browser's own per-tab memory view is found, as shown to the user.
    std::optional<QString> taskManager;
    // Whether the tab count may be asked for; no browser offers one on Linux.
    bool canCountTabs = false;
    // The Flatpak application id whose ~/.var/app/<id>/config holds the same
    // data folder when the browser is installed from Flathub.
    std::optional<QString> flatpakID;
    // The data folders of the browser's other release channels (beta, dev),
    // below the configuration folder.
    QStringList channelDataFolders;

    bool operator==(const Browser&) const = default;

    // The catalogue, in matching order: the first row whose bundleID equals a
    // running application's wins.
    static const QList<Browser>& known();
    static const Browser* withBundleID(const QString& bundleID);

    // The folders where a Chromium browser may keep its data, in the order they
    // are tried: the native install, its other channels, then the Flatpak
    // one. Empty for others.
    QStringList dataFolderCandidates() const;
};

} // namespace sprylo
