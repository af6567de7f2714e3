#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

namespace sprylo {

// Name rules shared by everything that matches an application's data folders
// by the application's name or identifier.
namespace LeftoverFinder {

// Application names too generic to match folders by name (lower-case).
const QSet<QString>& genericNames();

// Whether an identifier-like text names Apple's software: group and team
// prefixes are ignored ("group.com.apple.notes", "ABCDE12345.com.apple.x").
bool isApple(const QString& identifier);

// (vendor, product) folder-name pairs for an application: from its name
// ("Acme Foo Pro" → Acme, Foo Pro) and from its identifier
// ("com.acme.foo" → acme, foo). Pairs with a short or generic vendor or a
// short product are left out.
QList<QPair<QString, QString>> vendorFolderCandidates(const QString& appName, const QString& bundleIdentifier);

} // namespace LeftoverFinder
} // namespace sprylo
