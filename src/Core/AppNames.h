#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

namespace sprylo {

// How applications name the folders they keep: the rules shared by the
// search for an application's leftovers and by the tests of which running
// application uses a path or which item is the system's own.
namespace AppNames {

// Names too general to stand for one application ("data", "helper", …), lower-case.
const QSet<QString>& genericNames();
// Whether the identifier is one of Apple's own (group and team prefixes removed).
bool isApple(const QString& identifier);
// (vendor, product) folder-name pairs for an application: from its name
// ("Vendor Product") and from its identifier ("tld.vendor.product").
QList<QPair<QString, QString>> vendorFolderCandidates(const QString& appName, const QString& bundleIdentifier);

} // namespace AppNames
} // namespace sprylo
