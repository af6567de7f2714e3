#pragma once

#include "Apps/Leftover.h"
#include "Apps/LeftoverKind.h"
#include "Apps/OrphanGroup.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sprylo {

// Finds what applications keep in the user's folders: for an installed
// application its leftovers, and without any application the groups of data
// whose application is gone. Each kind stands for one Linux folder of the
// home (LeftoverKinds::folder). It only lists, tests and measures; it keeps
// no state between calls, so one finder may serve many threads at once.
class LeftoverFinder {
public:
    // What an application's data may be named after.
    struct App {
        QString bundleIdentifier;          // its id through the alias table
        QString appName;                   // the name shown
        std::optional<QString> bundleName; // a second name
        QStringList otherIdentifiers;      // its own Linux ids (desktop-file id, Flatpak id)
        QStringList otherNames;            // its program's and entry's names
        // Every name it is known by (InstalledApp::knownNames): one of an
        // application known by its folders takes that application's folders.
        QStringList knownNames;
        QStringList loginEntries; // the user's login entries that start its own program
    };

    LeftoverFinder(QString home, bool includesContainers);

    const QString& home() const { return m_home; }
    bool includesContainers() const { return m_includesContainers; }

    // The application's data, in the order found: by identifier, then by
    // name, then in vendor folders, then, for an application known by its
    // folders, those folders (sandboxes aside); each item once. `installedIdentifiers`
    // are every installed application's identifiers: a longer one that
    // belongs to another application keeps its items.
    QList<Leftover> leftovers(const App& app, const QSet<QString>& installedIdentifiers) const;

    // Data named after identifiers no installed application has (nor any of
    // its vendor's), with at least one item that only an application leaves;
    // and the cache and data folders that known applications keep under
    // names of their own (~/.cache/google-chrome, ~/.mozilla/firefox,
    // ~/.config/JetBrains/<product>, …) when the application is gone, under
    // its name. Identifiers are compared without case. Largest first.
    QList<OrphanGroup> orphans(const QSet<QString>& installedIdentifiers,
                               const std::function<bool(const QString&)>& isInstalledElsewhere) const;

    // An application that keeps its data in folders named its own way.
    struct KnownFolders {
        QString name;             // as the user knows it
        QString bundleIdentifier; // the rules' identifier, the group's identity
        // Every name Linux installs it under: desktop-file ids, Flatpak ids,
        // snap names, Debian packages, window classes, program names (and the
        // alias table's ids for its identifier). It is installed when any is.
        QStringList names;
        QStringList folders; // relative to the home folder
    };
    // The applications known by their folders, with their cache, settings,
    // Flatpak and snap folders.
    static QList<KnownFolders> knownFolders();

    // Application names too generic to match folders by name (lower-case).
    static const QSet<QString>& genericNames();
    // The kinds only an application of its own leaves behind.
    static const QList<LeftoverKind>& appOnlyKinds();

    // Whether an identifier-like text names Apple's software: group and team
    // prefixes are ignored ("group.com.apple.notes", "ABCDE12345.com.apple.x").
    static bool isApple(const QString& identifier);
    // The identifier's first two pieces, lower-cased ("com.vendor").
    static std::optional<QString> vendor(const QString& identifier);
    // (vendor, product) folder-name pairs for an application: from its name
    // ("Acme Foo Pro" → Acme, Foo Pro) and from its identifier
    // ("com.acme.foo" → acme, foo). Pairs with a short or generic vendor or a
    // short product are left out.
    static QList<QPair<QString, QString>> vendorFolderCandidates(const QString& appName, const QString& bundleIdentifier);
    // An entry's name without the first of ".plist", ".savedState",
    // ".binarycookies" it ends with.
    static QString identifier(const QString& entryName);
    // Dot-separated pieces, none empty, of letters, digits, "-" and "_" only.
    static bool isWellFormed(const QString& identifier, int minimumPieces);

private:
    QString folder(LeftoverKind kind) const;
    QStringList entries(LeftoverKind kind, const QString& subfolder = {}) const;
    std::optional<QString> entry(const QString& name, LeftoverKind kind, const QString& subfolder = {}) const;
    void add(QList<Leftover>& into, const QString& relativeName, LeftoverKind kind, Leftover::Match match,
             const QString& root = {}) const;
    void addIdentifierItems(QList<Leftover>& into, const QString& identifier, const QStringList& longer) const;
    void addUnits(QList<Leftover>& into, const QString& identifier, const QStringList& longer) const;
    // One folder of an application known by its folders, relative to the home folder.
    std::optional<Leftover> knownFolder(const QString& relative) const;
    // The same, named by the file system's bytes.
    std::optional<Leftover> knownFolder(const QByteArray& relative) const;
    QList<OrphanGroup> namedOrphans(const std::function<bool(const QString&)>& installed,
                                    const QHash<int, QList<Leftover>>& claimed) const;

    QString m_home;
    bool m_includesContainers;
};

} // namespace sprylo
