/*
 * Loads the settings into fields once, then keeps field, listeners and store in step. Getters
 * answer from the fields, so a later change made directly in the store goes unnoticed here. Each
 * setter updates its field, emits its signal and writes to the store, in that order: a directly
 * connected slot already reads the new value from the getter, while the store may still hold the
 * old one.
 */
#include "Services/Preferences.h"

#include <QMetaType>

namespace sprylo {

namespace {

// The registered defaults; nothing is registered for "notifyOnLowDisk".
const QVariantMap& registeredDefaults()
{
    static const QVariantMap defaults {
        {settingName(SettingKey::menuBarReadout), QStringLiteral("pressure")},
        {settingName(SettingKey::notifyOnCriticalPressure), true},
        {settingName(SettingKey::weeklyNote), false},
        {settingName(SettingKey::logPressureHistory), true},
        {settingName(SettingKey::checkAppUpdates), false},
    };
    return defaults;
}

// A stored value that storedBool() can't read counts as absent: "yes" under weeklyNote gives the
// registered false.
bool boolWithDefault(const Settings& store, SettingKey key)
{
    if (auto stored = Preferences::storedBool(store, key))
        return *stored;
    return registeredDefaults().value(settingName(key)).toBool();
}

} // namespace

std::optional<bool> Preferences::storedBool(const Settings& store, SettingKey key)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // A number such as 2 is not taken for true; it yields none, and the caller falls back to
        // its default.
        if (value.toLongLong() == 0 || value.toLongLong() == 1)
            return value.toLongLong() == 1;
        return std::nullopt;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

Preferences::Preferences(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    // A missing, non-text or unknown readout ends as pressure, either from the field's initializer
    // or from value_or.
    const QVariant readout = m_settings.value(SettingKey::menuBarReadout);
    if (readout.isValid() && readout.typeId() == QMetaType::QString)
        m_menuBarReadout = MenuBarReadouts::fromString(readout.toString()).value_or(MenuBarReadout::pressure);
    m_notifyOnCriticalPressure = boolWithDefault(m_settings, SettingKey::notifyOnCriticalPressure);
    // Must come after the line above, whose result is the fallback. With critical alerts stored as
    // false and nothing stored for low disk, low disk starts as false too.
    m_notifyOnLowDisk = Preferences::storedBool(m_settings, SettingKey::notifyOnLowDisk).value_or(m_notifyOnCriticalPressure);
    m_weeklyNote = boolWithDefault(m_settings, SettingKey::weeklyNote);
    m_logPressureHistory = boolWithDefault(m_settings, SettingKey::logPressureHistory);
    m_checkAppUpdates = boolWithDefault(m_settings, SettingKey::checkAppUpdates);
}

// A delegating constructor can't initialize members itself, so the new Settings is bound to
// m_settings first and handed to m_ownSettings in the body, which then frees it with this object.
// Through the other constructor m_ownSettings stays null, and the caller's Settings must outlive
// this one.
Preferences::Preferences(std::unique_ptr<QSettings> store, QObject* parent)
    : Preferences(*new Settings(std::move(store)), parent)
{
    m_ownSettings.reset(&m_settings);
}

void Preferences::write(SettingKey key, const QVariant& value)
{
    m_settings.setValue(key, value);
}

void Preferences::assign(bool& field, bool on, void (Preferences::*changed)(), SettingKey key)
{
    field = on;
    Q_EMIT(this->*changed)();
    write(key, on);
}

void Preferences::setMenuBarReadout(MenuBarReadout readout)
{
    m_menuBarReadout = readout;
    Q_EMIT menuBarReadoutChanged();
    write(SettingKey::menuBarReadout, MenuBarReadouts::stringValue(readout));
}

void Preferences::setNotifyOnCriticalPressure(bool on)
{
    m_notifyOnCriticalPressure = on;
    Q_EMIT notifyOnCriticalPressureChanged();
    // The field holds the value low disk had while it followed this setting. If both were true and
    // critical alerts are turned off, true is stored for low disk here; otherwise the next start
    // would derive false from the new value.
    if (!m_settings.contains(SettingKey::notifyOnLowDisk))
        write(SettingKey::notifyOnLowDisk, m_notifyOnLowDisk);
    write(SettingKey::notifyOnCriticalPressure, on);
}

void Preferences::setNotifyOnLowDisk(bool on)
{
    assign(m_notifyOnLowDisk, on, &Preferences::notifyOnLowDiskChanged, SettingKey::notifyOnLowDisk);
}

void Preferences::setWeeklyNote(bool on)
{
    assign(m_weeklyNote, on, &Preferences::weeklyNoteChanged, SettingKey::weeklyNote);
}

void Preferences::setLogPressureHistory(bool on)
{
    assign(m_logPressureHistory, on, &Preferences::logPressureHistoryChanged, SettingKey::logPressureHistory);
}

void Preferences::setCheckAppUpdates(bool on)
{
    assign(m_checkAppUpdates, on, &Preferences::checkAppUpdatesChanged, SettingKey::checkAppUpdates);
}

} // namespace sprylo
