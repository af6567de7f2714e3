#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"
#include "Storage/Cleanup/AppOwnerIndex.h"

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace sprylo {

// How a disk item is named and drawn: application data and caches by the
// installed application they belong to (its name and icon), anything else by
// its own display name and file icon.
struct DiskItemIdentity {
    QString name; // as shown (FileNames::visible)
    std::optional<AppOwnerIndex::Owner> owner;
    QString path; // the item's own path

    static DiskItemIdentity of(const QUrl& url, DiskBreakdown::Kind kind, const AppOwnerIndex& owners);
    // Reads the installed applications only for a kind an application may own;
    // absent, no folder is traced to one.
    static DiskItemIdentity of(const QUrl& url, DiskBreakdown::Kind kind, const std::function<AppOwnerIndex()>& appOwners);

    // The owner's icon, or the item's own, at side × side points.
    QWidget* makeIcon(double side) const;
};

} // namespace sprylo
