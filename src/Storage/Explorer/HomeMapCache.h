#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// The folder explorer's last complete measurement of the home folder's top
// level, kept in "home-folder-map.json" so it shows at once at the next start.
struct HomeMapSnapshot {
    struct Entry {
        QString path;
        bool isFolder = false; // a folder the explorer can open (a package counts as a file)
        uint64_t bytes = 0;
        bool operator==(const Entry&) const = default;
    };

    QString root;         // the cleaned path of the folder mapped
    QDateTime measuredAt; // whole seconds once stored
    QStringList withheld; // sorted
    QList<Entry> entries;

    bool operator==(const HomeMapSnapshot&) const = default;
};

namespace HomeMapCache {

QString filePath();
// Writes atomically; failures are silent. A file the last load could not read
// is set aside first, never overwritten.
void save(const HomeMapSnapshot& snapshot, const QString& path);
// Absent for a missing, unreadable or malformed file (every key required,
// byte counts whole and not negative, the date ISO 8601).
std::optional<HomeMapSnapshot> load(const QString& path);

} // namespace HomeMapCache
} // namespace sprylo
