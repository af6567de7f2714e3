#pragma once

#include <QLatin1StringView>
#include <QSettings>
#include <QVariant>

#include <memory>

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
    mainWindowFrame,
};

// The name a key is stored under ("menuBarReadout", "SpryloMainWindow", …).
QLatin1StringView settingName(SettingKey key);

// The program's settings store: QSettings under the organisation and
// application "Sprylo", read and written by key. Main thread only.
class Settings {
public:
    // Over a given QSettings (tests); the program uses shared().
    explicit Settings(std::unique_ptr<QSettings> store);
    static Settings& shared();

    bool contains(SettingKey key) const;
    QVariant value(SettingKey key, const QVariant& fallback = {}) const;
    void setValue(SettingKey key, const QVariant& value);
    void remove(SettingKey key);
    void sync();

    // The file the settings live in (the support report names it).
    QString fileName() const { return m_store->fileName(); }

private:
    std::unique_ptr<QSettings> m_store;
};

} // namespace sprylo
