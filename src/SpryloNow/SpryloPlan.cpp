/*
 * Chooses which running applications to offer, and why. Each candidate is first filtered by size,
 * focus and identity, then falls into one of three cases: unused, grown, or merely large; whatever
 * fits none is dropped. The survivors are sorted with the suggested ones in front and cut to the
 * maximum. Everything depends on the arguments alone, so the same facts give the same plan.
 */
#include "SpryloNow/SpryloPlan.h"

#include "Browsers/Browser.h"

#include <algorithm>

namespace sprylo {

// Ids are compared exactly, including case, which is why some programs appear in more than one
// spelling.
const QSet<QString>& SpryloPlan::neverOffered()
{
    // The program itself, the file managers (quitting one closes the
    // user's folders, and Caja and PCManFM also draw the desktop) and the
    // desktop's own shell, by the ids their desktop entries carry.
    static const QSet<QString> ids {
        QStringLiteral("com.meridelkasto.sprylo"),
        // file managers
        QStringLiteral("org.gnome.Nautilus"),
        QStringLiteral("nautilus"),
        QStringLiteral("org.kde.dolphin"),
        QStringLiteral("dolphin"),
        QStringLiteral("nemo"),
        QStringLiteral("caja"),
        QStringLiteral("caja-browser"),
        QStringLiteral("thunar"),
        QStringLiteral("Thunar"),
        QStringLiteral("org.xfce.thunar"),
        QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt"),
        // the desktop's shell
        QStringLiteral("org.gnome.Shell"),
        QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("plasmashell"),
        QStringLiteral("xfce4-panel"),
        QStringLiteral("xfdesktop"),
        QStringLiteral("cinnamon"),
        QStringLiteral("mate-panel"),
        QStringLiteral("nemo-desktop"),
    };
    return ids;
}

// Unlike neverOffered, this does not keep an application off the list; it only brings a caution,
// which stops the item from being suggested.
const QSet<QString>& SpryloPlan::mayBePlaying()
{
    static const QSet<QString> ids {
        QStringLiteral("com.apple.Music"),
        QStringLiteral("com.spotify.client"),
        QStringLiteral("com.apple.podcasts"),
        QStringLiteral("com.apple.TV"),
        QStringLiteral("org.videolan.vlc"),
        QStringLiteral("com.colliderli.iina"),
        QStringLiteral("com.apple.QuickTimePlayerX"),
        QStringLiteral("us.zoom.xos"),
        QStringLiteral("com.microsoft.teams2"),
        QStringLiteral("com.microsoft.teams"),
        QStringLiteral("com.apple.FaceTime"),
        QStringLiteral("com.hnc.Discord"),
        QStringLiteral("com.tinyspeck.slackmacgap"),
        // Linux's own players, by their desktop-file (or Flatpak) ids
        QStringLiteral("org.gnome.Rhythmbox3"),
        QStringLiteral("rhythmbox"),
        QStringLiteral("org.gnome.Totem"),
        QStringLiteral("totem"),
        QStringLiteral("io.github.celluloid_player.Celluloid"),
        QStringLiteral("celluloid"),
        QStringLiteral("mpv"),
        QStringLiteral("io.mpv.Mpv"),
        QStringLiteral("org.gnome.Lollypop"),
        QStringLiteral("io.bassi.Amberol"),
    };
    return ids;
}

QList<SpryloPlan::Item> SpryloPlan::suggested() const
{
    QList<Item> result;
    for (const Item& item : items)
        if (item.isSuggested)
            result.append(item);
    return result;
}

std::optional<SpryloPlan::Caution> SpryloPlan::caution(const std::optional<QString>& bundleID, const QSet<QString>& restoresWindows)
{
    if (!bundleID)
        return std::nullopt;
    if (mayBePlaying().contains(*bundleID))
        return Caution::mayBePlaying;
    // A browser known to reopen its windows needs no caution; any other recognised browser gets
    // mayLoseTabs.
    if (Browser::withBundleID(*bundleID))
        return restoresWindows.contains(*bundleID) ? std::nullopt : std::optional(Caution::mayLoseTabs);
    return std::nullopt;
}

SpryloPlan SpryloPlan::build(const QList<AppCandidate>& candidates, const QHash<int32_t, QDateTime>& lastActive,
                             const QDateTime& watchingSince, const QDateTime& now, const QHash<QString, uint64_t>& recentGrowth,
                             const QSet<QString>& restoresWindows, const QHash<int32_t, AppActivity>& busyByPid, bool idleKnown)
{
    const double watched = double(watchingSince.msecsTo(now)) / 1000.0;
    QList<Item> items;
    for (const AppCandidate& app : candidates) {
        if (app.isFrontmost || app.bytes < minimumBytes || neverOffered().contains(app.bundleID.value_or(QString())))
            continue;
        // An application with no recorded activation counts as idle since watching began. If that
        // was 90 minutes ago, its idle time is 5400 seconds, above the 3600 needed.
        const QDateTime since = lastActive.value(app.pid, watchingSince);
        const double idle = double(since.msecsTo(now)) / 1000.0;
        const auto busyIt = busyByPid.constFind(app.pid);
        const std::optional<AppActivity> busy = busyIt != busyByPid.constEnd() ? std::optional(*busyIt) : std::nullopt;

        Item item;
        item.app = app;
        item.busy = busy;
        const auto growth = recentGrowth.constFind(app.name);
        // The order of the cases matters: a browser that is both idle and grown is offered for
        // quitting, not for a relaunch. Testing `watched` as well keeps an activation recorded
        // before watching began from counting as an hour of idleness too early.
        if (idleKnown && watched >= idleSeconds && idle >= idleSeconds) {
            item.action = Action::quit;
            item.reason = Reason::unused(idle);
            item.caution = caution(app.bundleID, restoresWindows);
            // This is the only place an item becomes suggested, so grown and merely open
            // applications are listed but never ticked by default.
            item.isSuggested = !busy && !item.caution && app.canBeAsked;
        } else if (growth != recentGrowth.constEnd() && *growth >= growthBytes && app.bundleID
                   && restoresWindows.contains(*app.bundleID)) {
            item.action = Action::relaunch;
            item.reason = Reason::grew(*growth);
        } else if (app.bytes >= openBytes) {
            // An application in recent use with 200 MiB passes the minimum above but is dropped
            // here, while one with 400 MiB is listed as open.
            item.action = Action::quit;
            item.reason = Reason::open();
        } else {
            continue;
        }
        items.append(item);
    }
    // A suggested item of 160 MiB comes before an unsuggested one of 2 GiB. Equal items keep the
    // order of the candidates.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.isSuggested != b.isSuggested)
            return a.isSuggested;
        return a.app.bytes > b.app.bytes;
    });
    // Cutting after the sort means a suggested item is lost only when more than eight are
    // suggested.
    if (items.size() > maximumItems)
        items.resize(maximumItems);
    SpryloPlan plan;
    plan.items = items;
    return plan;
}

} // namespace sprylo
