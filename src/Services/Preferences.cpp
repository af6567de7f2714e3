#include "Services/Preferences.h"

#include <QMetaType>

namespace sprylo {

namespace {

// The registered defaults; nothing is registered for "notifyOnLowDisk".
const QVariantMap& registeredDefaults()
{
    static const QVariantMap defaults {
        {QString::fromLatin1(Preferences::menuBarReadoutKey), QStringLiteral("pressure")},
        {QString::fromLatin1(Preferences::notifyOnCriticalPressureKey), true},
        {QString::fromLatin1(Preferences::weeklyNoteKey), false},
        {QString::fromLatin1(Preferences::logPressureHistoryKey), true},
        {QString::fromLatin1(Preferences::checkAppUpdatesKey), false},
    };
    return defaults;
}

// A stored Boolean. The settings file keeps values as text, so "true" and
// "false" (any case) and the numbers 1 and 0 count; anything else is none.
std::optional<bool> storedBool(const QSettings& store, const char* key)
{
    const QVariant value = store.value(QString::fromLatin1(key));
    if (!value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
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
    default:
        return std::nullopt;
    }
}

bool boolWithDefault(const QSettings& store, const char* key)
{
    if (auto stored = storedBool(store, key))
        return *stored;
    return registeredDefaults().value(QString::fromLatin1(key)).toBool();
}

} // namespace

Preferences::Preferences(std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    const QVariant readout = m_store->value(QString::fromLatin1(menuBarReadoutKey));
    if (readout.isValid() && readout.typeId() == QMetaType::QString)
        m_menuBarReadout = MenuBarReadouts::fromString(readout.toString()).value_or(MenuBarReadout::pressure);
    m_notifyOnCriticalPressure = boolWithDefault(*m_store, notifyOnCriticalPressureKey);
    m_notifyOnLowDisk = storedBool(*m_store, notifyOnLowDiskKey).value_or(m_notifyOnCriticalPressure);
    m_weeklyNote = boolWithDefault(*m_store, weeklyNoteKey);
    m_logPressureHistory = boolWithDefault(*m_store, logPressureHistoryKey);
    m_checkAppUpdates = boolWithDefault(*m_store, checkAppUpdatesKey);
}

Preferences& Preferences::shared()
{
    static Preferences* preferences = new Preferences(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sprylo"), QStringLiteral("Sprylo")));
    return *preferences;
}

void Preferences::write(const char* key, const QVariant& value)
{
    m_store->setValue(QString::fromLatin1(key), value);
}

void Preferences::assign(bool& field, bool on, void (Preferences::*changed)(), const char* key)
{
    field = on;
    Q_EMIT(this->*changed)();
    write(key, on);
}

void Preferences::setMenuBarReadout(MenuBarReadout readout)
{
    m_menuBarReadout = readout;
    Q_EMIT menuBarReadoutChanged();
    write(menuBarReadoutKey, MenuBarReadouts::stringValue(readout));
}

void Preferences::setNotifyOnCriticalPressure(bool on)
{
    m_notifyOnCriticalPressure = on;
    Q_EMIT notifyOnCriticalPressureChanged();
    if (!m_store->contains(QString::fromLatin1(notifyOnLowDiskKey)))
        write(notifyOnLowDiskKey, m_notifyOnLowDisk);
    write(notifyOnCriticalPressureKey, on);
}

void Preferences::setNotifyOnLowDisk(bool on) { assign(m_notifyOnLowDisk, on, &Preferences::notifyOnLowDiskChanged, notifyOnLowDiskKey); }

void Preferences::setWeeklyNote(bool on) { assign(m_weeklyNote, on, &Preferences::weeklyNoteChanged, weeklyNoteKey); }

void Preferences::setLogPressureHistory(bool on) { assign(m_logPressureHistory, on, &Preferences::logPressureHistoryChanged, logPressureHistoryKey); }

void Preferences::setCheckAppUpdates(bool on) { assign(m_checkAppUpdates, on, &Preferences::checkAppUpdatesChanged, checkAppUpdatesKey); }

} // namespace sprylo
