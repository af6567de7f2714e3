#pragma once

#include "Core/Settings.h"
#include "Services/MenuBarReadout.h"

#include <QObject>
#include <QSettings>

#include <memory>
#include <optional>

namespace sprylo {

// The program's six user settings, kept in the settings file and published
// so that everything that obeys one reacts the moment it changes. The
// settings are read once, at creation; every change made here is written at
// once.
class Preferences final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool notifyOnCriticalPressure READ notifyOnCriticalPressure WRITE setNotifyOnCriticalPressure NOTIFY
                   notifyOnCriticalPressureChanged)
    Q_PROPERTY(bool notifyOnLowDisk READ notifyOnLowDisk WRITE setNotifyOnLowDisk NOTIFY notifyOnLowDiskChanged)
    Q_PROPERTY(bool weeklyNote READ weeklyNote WRITE setWeeklyNote NOTIFY weeklyNoteChanged)
    Q_PROPERTY(bool logPressureHistory READ logPressureHistory WRITE setLogPressureHistory NOTIFY logPressureHistoryChanged)
    Q_PROPERTY(bool checkAppUpdates READ checkAppUpdates WRITE setCheckAppUpdates NOTIFY checkAppUpdatesChanged)
public:
    explicit Preferences(Settings& settings, QObject* parent = nullptr);
    // Over a store of its own (tests).
    explicit Preferences(std::unique_ptr<QSettings> store, QObject* parent = nullptr);

    // A stored Boolean. The settings file keeps values as text, so "true" and
    // "false" (any case) and the numbers 1 and 0 count; anything else is none.
    static std::optional<bool> storedBool(const Settings& store, SettingKey key);

    // The store the settings live in; other parts keep their own keys there.
    Settings& settings() const { return m_settings; }

    MenuBarReadout menuBarReadout() const { return m_menuBarReadout; }
    bool notifyOnCriticalPressure() const { return m_notifyOnCriticalPressure; }
    bool notifyOnLowDisk() const { return m_notifyOnLowDisk; }
    bool weeklyNote() const { return m_weeklyNote; }
    bool logPressureHistory() const { return m_logPressureHistory; }
    bool checkAppUpdates() const { return m_checkAppUpdates; }

    // Each setter publishes the value and writes it, also when unchanged.
    void setMenuBarReadout(MenuBarReadout readout);
    // Pins "notifyOnLowDisk" to its current value first when nothing is
    // stored for it yet, so it stops following this setting.
    void setNotifyOnCriticalPressure(bool on);
    void setNotifyOnLowDisk(bool on);
    void setWeeklyNote(bool on);
    void setLogPressureHistory(bool on);
    void setCheckAppUpdates(bool on);

Q_SIGNALS:
    void menuBarReadoutChanged();
    void notifyOnCriticalPressureChanged();
    void notifyOnLowDiskChanged();
    void weeklyNoteChanged();
    void logPressureHistoryChanged();
    void checkAppUpdatesChanged();

private:
    void write(SettingKey key, const QVariant& value);
    // Publishes a Boolean setting, then writes it.
    void assign(bool& field, bool on, void (Preferences::*changed)(), SettingKey key);

    Settings& m_settings;
    std::unique_ptr<Settings> m_ownSettings;
    MenuBarReadout m_menuBarReadout = MenuBarReadout::pressure;
    bool m_notifyOnCriticalPressure = true;
    bool m_notifyOnLowDisk = true;
    bool m_weeklyNote = false;
    bool m_logPressureHistory = true;
    bool m_checkAppUpdates = false;
};

} // namespace sprylo
