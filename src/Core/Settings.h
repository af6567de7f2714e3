#pragma once

#include "Platform/FileIdentity.h"

#include <QLatin1StringView>
#include <QSet>
#include <QSettings>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace sprylo {

// Every key the program keeps in its settings, in one list. A part that needs
// a new key adds it here (and its name to settingName), and reads and writes
// it through Settings.
enum class SettingKey {
    // The user's settings, published by Preferences.
    menuBarReadout,
    notifyOnCriticalPressure,
    notifyOnLowDisk,
    weeklyNote,
    logPressureHistory,
    checkAppUpdates,
    // Kept by the parts that own them.
    tabCountBrowsers,
    turnedOffBySprylo,
    turnedOffBySpryloUnreadable, // a stored list that could not be read at all, set aside
    lastDiskAlert,
    weeklyNoteWeekStart,
    sidebarCollapsed,
    timelineSeenAt,
    gaugeTipPending,
    hasCompletedOnboarding,
    onboardingResumePage,
    hasLaunchedBefore,
    updateFeedOverride,
    automaticallyChecksForUpdates,
    storageForDevelopersExpanded,
    storageLargeFileThreshold,
    mainWindowFrame,
};

// The name a key is stored under ("menuBarReadout", "SpryloMainWindow", …).
QLatin1StringView settingName(SettingKey key);

// The program's settings store: the file QSettings would keep for the
// organisation and application "Sprylo" (~/.config/Sprylo/Sprylo.conf), in
// its format, read and written by key. Main thread only.
//
// The file is read once and written whole after every change, through the
// program's one atomic writer: a full disk costs the change, never the file.
// A change that could not be written stays in memory, is written with the
// next one, and makes sync() answer false. A link, a FIFO or anything but a
// regular file in the file's place is never read or written through: it is
// set aside ("Sprylo.conf.unreadable-DATE") before the first write, as is a
// file that could not be read.
class Settings {
public:
    explicit Settings(QString path);
    // Over the file a QSettings names (tests); the QSettings itself is not used.
    explicit Settings(std::unique_ptr<QSettings> store);
    static Settings& shared();
    // The file shared() keeps.
    static QString defaultPath();

    bool contains(SettingKey key) const;
    QVariant value(SettingKey key, const QVariant& fallback = {}) const;
    void setValue(SettingKey key, const QVariant& value);
    void remove(SettingKey key);
    // Writes what is not written yet; false when that failed (the changes
    // are kept and tried again with the next write).
    bool sync();
    // Whether every change so far reached the file.
    bool isWritten() const { return m_unwritten.isEmpty(); }

    // The file the settings live in (the support report names it).
    QString fileName() const { return m_path; }

private:
    struct Stamp {
        FileIdentity file;
        qint64 size = 0, modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stampOf(const QString& path);
    QVariantMap readFile();
    bool write();

    QString m_path;
    QVariantMap m_values;
    QSet<QString> m_unwritten;    // keys changed (or removed) since the file last took them
    std::optional<Stamp> m_stamp; // the file as last read or written
    bool m_setAsideFirst = false; // what is at the path could not be read: keep it aside
};

} // namespace sprylo
