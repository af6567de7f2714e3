#include "Core/Settings.h"

namespace sprylo {

QLatin1StringView settingName(SettingKey key)
{
    switch (key) {
    case SettingKey::menuBarReadout: return QLatin1StringView("menuBarReadout");
    case SettingKey::notifyOnCriticalPressure: return QLatin1StringView("notifyOnCriticalPressure");
    case SettingKey::notifyOnLowDisk: return QLatin1StringView("notifyOnLowDisk");
    case SettingKey::weeklyNote: return QLatin1StringView("weeklyNote");
    case SettingKey::logPressureHistory: return QLatin1StringView("logPressureHistory");
    case SettingKey::checkAppUpdates: return QLatin1StringView("checkAppUpdates");
    case SettingKey::tabCountBrowsers: return QLatin1StringView("tabCountBrowsers");
    case SettingKey::turnedOffBySprylo: return QLatin1StringView("turnedOffBySprylo");
    case SettingKey::turnedOffBySpryloUnreadable: return QLatin1StringView("turnedOffBySprylo.unreadable");
    case SettingKey::lastDiskAlert: return QLatin1StringView("lastDiskAlert");
    case SettingKey::weeklyNoteWeekStart: return QLatin1StringView("weeklyNoteWeekStart");
    case SettingKey::sidebarCollapsed: return QLatin1StringView("sidebarCollapsed");
    case SettingKey::timelineSeenAt: return QLatin1StringView("timelineSeenAt");
    case SettingKey::gaugeTipPending: return QLatin1StringView("gaugeTipPending");
    case SettingKey::hasCompletedOnboarding: return QLatin1StringView("hasCompletedOnboarding");
    case SettingKey::onboardingResumePage: return QLatin1StringView("onboardingResumePage");
    case SettingKey::hasLaunchedBefore: return QLatin1StringView("hasLaunchedBefore");
    case SettingKey::updateFeedOverride: return QLatin1StringView("UpdateFeedOverride");
    case SettingKey::automaticallyChecksForUpdates: return QLatin1StringView("automaticallyChecksForUpdates");
    case SettingKey::storageForDevelopersExpanded: return QLatin1StringView("storage.forDevelopersExpanded");
    case SettingKey::mainWindowFrame: return QLatin1StringView("SpryloMainWindow");
    }
    return {};
}

Settings::Settings(std::unique_ptr<QSettings> store)
    : m_store(std::move(store))
{
}

Settings& Settings::shared()
{
    static Settings settings(std::make_unique<QSettings>(QStringLiteral("Sprylo"), QStringLiteral("Sprylo")));
    return settings;
}

bool Settings::contains(SettingKey key) const { return m_store->contains(settingName(key)); }

QVariant Settings::value(SettingKey key, const QVariant& fallback) const
{
    return m_store->value(settingName(key), fallback);
}

void Settings::setValue(SettingKey key, const QVariant& value) { m_store->setValue(settingName(key), value); }

void Settings::remove(SettingKey key) { m_store->remove(settingName(key)); }

void Settings::sync() { m_store->sync(); }

} // namespace sprylo
