#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// The application that uses a rule's items and must be closed before they are cleared.
struct HoldingApp {
    QString name;             // as shown to the user
    QString bundleIdentifier; // matched against the identifiers of running applications

    bool operator==(const HoldingApp&) const = default;
};

// One kind of reclaimable data: what it is called, why and at what risk it
// may go, where it lives and how to find, name and size its items.
// Paths are absolute file-system paths. An item is found as the file
// system's bytes, so that a name that is not UTF-8 is found, measured and
// moved as every other; it is named and sized as text. The operations only
// read the file system, run tools and read constants, so they may run on
// any thread.
struct CleanupRule {
    enum class Safety {
        rebuildsAutomatically, // made or downloaded again on its own when needed
        reviewFirst,           // the user should look before removing
        refillsWithUse,        // comes back as applications are used
    };

    using Locate = std::function<QList<QByteArray>(const QString& home)>;
    using Label = std::function<QString(const QString& path)>;
    using Measure = std::function<QHash<QString, uint64_t>(const QStringList& paths)>;

    QString id;
    QString title;
    QString explanation;
    QString symbolName;
    Safety safety = Safety::reviewFirst;
    QString location;
    Locate locate; // never fails: unreadable places give fewer items
    Label label;   // given an item's path as text; empty: the file name is shown
    bool needsFullDiskAccess = false;
    Measure measure; // given the items' paths as text; empty: items are sized by their allocated bytes
    std::optional<HoldingApp> heldBy;
    // Why the rule can never find anything on this system (the tool it is
    // about does not run here); empty for a rule that can.
    QString neverFoundBecause;

    // The text shown for one found item: the rule's label, else the file name.
    QString displayName(const QString& path) const;
};

} // namespace sprylo
