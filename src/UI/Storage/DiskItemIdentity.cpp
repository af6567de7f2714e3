/*
 * Works out the name, path and possible owning application of a disk item, then makes the matching
 * icon from that result.
 */
#include "UI/Storage/DiskItemIdentity.h"

#include "Platform/DesktopEntry.h"
#include "Platform/FileNames.h"
#include "Storage/Breakdown/DiskBreakdownScanner.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Storage/FileIconView.h"

#include <QDir>

namespace sprylo {

DiskItemIdentity DiskItemIdentity::of(const QUrl& url, DiskBreakdown::Kind kind, const AppOwnerIndex& owners)
{
    DiskItemIdentity identity;
    // cleanPath drops a trailing slash, without which the last section below would be empty:
    // "/a/foo/" becomes "/a/foo" and is looked up as "foo".
    identity.path = QDir::cleanPath(url.toLocalFile());
    if (kind == DiskBreakdown::Kind::appData || kind == DiskBreakdown::Kind::caches)
        identity.owner = owners.owner(identity.path.section(QLatin1Char('/'), -1));
    identity.name = FileNames::visible(identity.owner ? identity.owner->name : DiskBreakdownScanner::displayName(identity.path));
    return identity;
}

DiskItemIdentity DiskItemIdentity::of(const QUrl& url, DiskBreakdown::Kind kind, const std::function<AppOwnerIndex()>& appOwners)
{
    // The empty index gives no owner, so the item keeps its own name and icon.
    if (!appOwners || (kind != DiskBreakdown::Kind::appData && kind != DiskBreakdown::Kind::caches))
        return of(url, kind, AppOwnerIndex());
    return of(url, kind, appOwners());
}

QWidget* DiskItemIdentity::makeIcon(double side) const
{
    QWidget* icon = nullptr;
    if (owner) {
        // An owner whose desktop entry fails to load still gets an AppIconView, only without an
        // icon.
        const std::optional<DesktopEntry> entry = DesktopEntry::load(owner->url);
        icon = new AppIconView(entry ? entry->icon() : std::nullopt, side);
    } else {
        icon = new FileIconView(path, side);
    }
    icon->setAccessibleName(QString());
    return icon;
}

} // namespace sprylo
