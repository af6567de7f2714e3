#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace sprylo {

// When the desktop last saw each application in use, from the desktop's own
// records: GNOME Shell's application state (last-seen seconds by desktop-file
// id) and KDE's activity database (the resource "applications:<id>.desktop").
// Without either, nothing is known: that is told apart from an application
// the records do not name (never seen in use).
class AppUsageRecords {
public:
    struct Sources {
        QString gnomeState;  // ~/.local/share/gnome-shell/application_state
        QString kdeDatabase; // ~/.local/share/kactivitymanagerd/resources/database
        // The user's data folder's files.
        static Sources forDataFolder(const QString& dataFolder);
    };

    static AppUsageRecords read(const Sources& sources);

    // Some record of use is kept on this system.
    bool exists() const { return m_exists; }
    // The last use of an application by its desktop-file id ("org.gnome.Maps"
    // or "org.gnome.Maps.desktop"); absent when the records do not name it.
    std::optional<QDateTime> lastUsed(const QString& desktopFileId) const;

    // The GNOME Shell file's last-seen dates by id (with ".desktop"); absent
    // when the file is missing or malformed.
    static std::optional<QHash<QString, QDateTime>> readGnome(const QString& path);
    // The KDE database's last updates by id; absent when it cannot be opened.
    static std::optional<QHash<QString, QDateTime>> readKde(const QString& path);

private:
    bool m_exists = false;
    QHash<QString, QDateTime> m_lastUsed; // id with ".desktop"
};

} // namespace sprylo
