#include "Core/Settings.h"

#include "Core/ProgramFile.h"
#include "Core/SaveProblems.h"
#include "Core/SettingsFormat.h"
#include "Platform/AtomicFile.h"
#include "Platform/LogCategory.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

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
    case SettingKey::storageLargeFileThreshold: return QLatin1StringView("storage.largeFileThreshold");
    case SettingKey::mainWindowFrame: return QLatin1StringView("SpryloMainWindow");
    }
    return {};
}

Settings::Settings(QString path)
    : m_path(std::move(path))
{
    m_values = readFile();
}

Settings::Settings(std::unique_ptr<QSettings> store)
    : Settings(store->fileName())
{
}

QString Settings::defaultPath()
{
    return PlatformPaths::configHome() + QStringLiteral("/Sprylo/Sprylo.conf");
}

Settings& Settings::shared()
{
    static Settings settings(defaultPath());
    return settings;
}

std::optional<Settings::Stamp> Settings::stampOf(const QString& path)
{
    struct stat st {};
    const std::optional<FileIdentity> identity = FileIdentity::read(AT_FDCWD, QFile::encodeName(path).constData(),
                                                                    AT_SYMLINK_NOFOLLOW, &st);
    if (!identity)
        return std::nullopt;
    return Stamp {*identity, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

QVariantMap Settings::readFile()
{
    const RegularFile::Contents contents = RegularFile::read(m_path, RegularFile::smallRecordBytes, RegularFile::Links::refuse);
    m_stamp = stampOf(m_path);
    m_setAsideFirst = contents.status != RegularFile::Status::read && contents.status != RegularFile::Status::missing;
    if (m_setAsideFirst)
        qCWarning(log::category("Settings")).noquote()
            << "Could not read the settings in" << m_path << "; it is kept aside at the next change";
    return contents.ok() ? SettingsFormat::decode(contents.bytes) : QVariantMap {};
}

bool Settings::contains(SettingKey key) const
{
    return m_values.contains(settingName(key));
}

QVariant Settings::value(SettingKey key, const QVariant& fallback) const
{
    return m_values.value(settingName(key), fallback);
}

void Settings::setValue(SettingKey key, const QVariant& value)
{
    const QString name = settingName(key);
    m_values.insert(name, value);
    m_unwritten.insert(name);
    write();
}

void Settings::remove(SettingKey key)
{
    const QString name = settingName(key);
    m_values.remove(name);
    m_unwritten.insert(name);
    write();
}

bool Settings::sync()
{
    return m_unwritten.isEmpty() || write();
}

bool Settings::write()
{
    // Another process (a command-line mode) may have changed the file since
    // it was read: its keys are kept, this store's changes go over them.
    if (!m_setAsideFirst && stampOf(m_path) != m_stamp) {
        QVariantMap merged = readFile();
        for (const QString& key : std::as_const(m_unwritten)) {
            if (m_values.contains(key))
                merged.insert(key, m_values.value(key));
            else
                merged.remove(key);
        }
        m_values = merged;
    }
    if (m_setAsideFirst) {
        if (ProgramFile::setAside(m_path).isEmpty() && stampOf(m_path))
            return false;
        m_setAsideFirst = false;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir(folder).exists() && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    const AtomicFile::Result result = AtomicFile::write(m_path, SettingsFormat::encode(m_values));
    AtomicFile::noteResult(m_path, result);
    // Every write of the settings carries a change: one that was not kept is
    // said each time, even after the user dismissed the last sentence.
    SaveProblems::shared().noteWrite(m_path, result, QStringLiteral("its settings"), SaveProblems::Telling::everyFailure);
    if (!result.ok())
        return false;
    m_unwritten.clear();
    m_stamp = stampOf(m_path);
    return true;
}

} // namespace sprylo
