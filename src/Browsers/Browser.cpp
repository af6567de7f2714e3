#include "Browsers/Browser.h"

#include "Platform/PlatformPaths.h"

namespace sprylo {

namespace {

QList<Browser> makeCatalogue()
{
    using E = Browser::Engine;
    // Chromium browsers on Linux open their task manager with Shift+Esc; the
    // menu path differs from one browser to the next.
    const QString shiftEsc = QStringLiteral("Task Manager (Shift+Esc)");
    return {
        {QStringLiteral("com.google.Chrome"),
         QStringLiteral("Google Chrome"),
         E::chromium,
         QStringLiteral("google-chrome"),
         shiftEsc,
         false,
         QStringLiteral("com.google.Chrome"),
         {QStringLiteral("google-chrome-beta"), QStringLiteral("google-chrome-unstable")}},
        {QStringLiteral("com.microsoft.edgemac"),
         QStringLiteral("Microsoft Edge"),
         E::chromium,
         QStringLiteral("microsoft-edge"),
         QStringLiteral("Browser Task Manager in the \u22EF menu"),
         false,
         QStringLiteral("com.microsoft.Edge"),
         {QStringLiteral("microsoft-edge-beta"), QStringLiteral("microsoft-edge-dev")}},
        {QStringLiteral("com.brave.Browser"),
         QStringLiteral("Brave Browser"),
         E::chromium,
         QStringLiteral("BraveSoftware/Brave-Browser"),
         shiftEsc,
         false,
         QStringLiteral("com.brave.Browser"),
         {QStringLiteral("BraveSoftware/Brave-Browser-Beta"), QStringLiteral("BraveSoftware/Brave-Browser-Nightly")}},
        // Debian's own build (the chromium package), Flathub's and the snap.
        {QStringLiteral("org.chromium.Chromium"),
         QStringLiteral("Chromium"),
         E::chromium,
         QStringLiteral("chromium"),
         shiftEsc,
         false,
         QStringLiteral("org.chromium.Chromium"),
         {}},
        // Arc has no Linux version: nothing to read.
        {QStringLiteral("company.thebrowser.Browser"),
         QStringLiteral("Arc"),
         E::chromium,
         std::nullopt,
         std::nullopt,
         false,
         std::nullopt,
         {}},
        {QStringLiteral("com.vivaldi.Vivaldi"),
         QStringLiteral("Vivaldi"),
         E::chromium,
         QStringLiteral("vivaldi"),
         shiftEsc,
         false,
         QStringLiteral("com.vivaldi.Vivaldi"),
         {QStringLiteral("vivaldi-snapshot")}},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), E::webkit, std::nullopt, std::nullopt, false, std::nullopt, {}},
        {QStringLiteral("org.mozilla.firefox"),
         QStringLiteral("Firefox"),
         E::gecko,
         std::nullopt,
         QStringLiteral("about:processes"),
         false,
         std::nullopt,
         {}},
    };
}

} // namespace

const QList<Browser>& Browser::known()
{
    static const QList<Browser> catalogue = makeCatalogue();
    return catalogue;
}

const Browser* Browser::withBundleID(const QString& bundleID)
{
    for (const Browser& browser : known()) {
        if (browser.bundleID == bundleID)
            return &browser;
    }
    return nullptr;
}

QStringList Browser::dataFolderCandidates() const
{
    if (!chromiumDataFolder)
        return {};
    const QString config = PlatformPaths::configHome() + QLatin1Char('/');
    QStringList folders {config + *chromiumDataFolder};
    for (const QString& channel : channelDataFolders)
        folders << config + channel;
    if (flatpakID) {
        folders << PlatformPaths::flatpakAppData() + QLatin1Char('/') + *flatpakID + QStringLiteral("/config/")
                + *chromiumDataFolder;
    }
    return folders;
}

} // namespace sprylo
