#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sprylo {

// The places in and around one home folder that stay where they are: the
// XDG folders, the user's own folders, saved passwords, keys, mail, the
// Trash. Each is listed once, with what each check that reads the list does
// with it: the Trash guard (what may move at all), the folder explorer
// (what it offers to move) and the precious-items check (why an item never
// moves, in the user's words). The explorer keeps each place at least the
// way the guard does, so it never offers what the guard would refuse, with
// one exception: the guard also keeps a folder directly in the home folder
// by its name in any letter case ("documents", or "Pictures" after the
// pictures moved elsewhere), while the explorer, on file systems that tell
// letter case apart, offers such a folder as the ordinary folder it is.
// Where the explorer keeps a place more strictly, the list says so.
//
// Made once for a home folder from the environment as it is then (HOME, the
// XDG variables, the user's folders) and never changed afterwards, so any
// thread may read one. Paths are as written (cleaned, links not resolved);
// each check compares them in its own way.
class ProtectedPlaces {
public:
    // What a check keeps still about a place (flags).
    enum Rule : unsigned {
        none = 0,
        itself = 1u << 0,  // the folder never moves as a whole
        entries = 1u << 1, // nothing directly in it moves
        tree = 1u << 2,    // nothing moves from it or from anywhere below it
        // A folder directly in the home folder with this name, in any letter
        // case, never moves as a whole.
        nameInAnyCase = 1u << 3,
    };
    using Rules = unsigned;

    struct Place {
        QString folder; // a folder the environment names (the home folder, an XDG folder, …)
        QString below;  // the place's path inside `folder`, or empty for the folder itself
        Rules guard = none;
        Rules explorer = none;
        // Precious places never move with anything below them, whoever
        // asks; this is why, as the user reads it. Empty for the others.
        QString preciousReason;
        // Where applications keep their own data: the kinds they keep here,
        // named as a Library's folders are ("caches", "application support", …).
        QStringList dataKinds;

        QString path() const;
        QString name() const;
    };

    explicit ProtectedPlaces(const QString& home);

    // A Trash folder's name: the home folder's own, or another drive's
    // (".Trash", ".Trash-1000"). None moves, wherever it is found.
    static bool isTrashName(const QString& name);

    const QString& home() const { return m_home; }
    // Every place once, the precious ones in the order they are asked, the
    // data folders in the order their kinds are preferred.
    const QList<Place>& places() const { return m_places; }

private:
    void add(const QString& folder, const QString& below, Rules guard, Rules explorer, const QString& preciousReason = {},
             const QStringList& dataKinds = {});

    QString m_home;
    QList<Place> m_places;
};

} // namespace sprylo
