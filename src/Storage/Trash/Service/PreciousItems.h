#pragma once

#include "Platform/ResolvedPath.h"
#include "Storage/Trash/Service/ProtectedPlaces.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// The files and folders Sprylo never moves to the Trash, whoever asks: keys
// and saved passwords, media libraries, mail, and the desktop's own data.
// Each answer is a sentence the user sees, naming what the item is.
namespace PreciousItems {

// Whether the item is itself precious or lies inside something precious.
// Paths are compared by lower-cased components, so letter case never matters.
std::optional<QString> reason(const QString& path, const QString& home);

// Whether moving this folder would take something precious along: it lies
// above a precious place of the home folder, or holds a media library.
std::optional<QString> reasonInside(const QString& path, const QString& home);

// The never-moved places of one home folder, each written in both forms
// (as given and with its links resolved): made once, asked for many items.
struct Places {
    struct Entry {
        QStringList path; // lower-cased components
        QString text;     // the reason, or the kind of a library folder
    };
    QList<QStringList> home;     // the home folder's forms
    QList<Entry> homePlaces;     // the places themselves, in the order they are tested
    QList<Entry> insidePlaces;   // the places a folder above them would take along
    QList<Entry> libraryFolders; // where applications keep their data, with its kind

    static Places of(const QString& home, const ResolvedPath::FolderTable& folders);
    // The same from a table of protected places already read.
    static Places of(const ProtectedPlaces& places, const ResolvedPath::FolderTable& folders);
    // How many tables this process has made: each costs a link resolution
    // per place, so work that follows a move item by item makes none (the
    // tests count them).
    static quint64 made();
    bool inHome(const QStringList& item) const;
};

// An item's forms for reason(): its standardized path, and the same with
// its parent folder resolved.
QList<QStringList> itemForms(const QString& standardized, const QString& withResolvedParent);
std::optional<QString> reason(const QList<QStringList>& itemForms, const Places& places);
// `standardized` as ResolvedPath::standardized() writes it.
std::optional<QString> reasonInside(const QString& standardized, const Places& places);

// A path's components, lower-cased.
QStringList components(const QString& path);

// The rules for the data folders, given the components below the Library
// (the first one naming the kind: "caches", "logs", "application support",
// "containers").
std::optional<QString> macOSDataReason(const QStringList& belowLibrary);

} // namespace PreciousItems
} // namespace sprylo
