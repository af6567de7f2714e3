#include "Browsers/ChromiumSettings.h"

#include "Core/JsonNumber.h"
#include "Platform/RegularFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sprylo {

namespace {

std::optional<QJsonObject> topLevelObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<ChromiumSettings::MemorySaver> readMemorySaver(const QJsonObject& root)
{
    const QJsonValue tuning = root.value(QLatin1String("performance_tuning"));
    if (!tuning.isObject())
        return std::nullopt;
    const QJsonValue mode = tuning.toObject().value(QLatin1String("high_efficiency_mode"));
    if (!mode.isObject())
        return std::nullopt;
    const QJsonObject modeObject = mode.toObject();
    const std::optional<qint64> state = JsonNumber::toInt64(modeObject.value(QLatin1String("state")));
    if (!state)
        return std::nullopt;
    if (*state == 0)
        return ChromiumSettings::MemorySaver::off();
    using Level = ChromiumSettings::MemorySaver::Level;
    std::optional<Level> level;
    if (const auto aggressiveness = JsonNumber::toInt64(modeObject.value(QLatin1String("aggressiveness")))) {
        if (*aggressiveness >= 0 && *aggressiveness <= 2)
            level = Level(*aggressiveness);
    }
    return ChromiumSettings::MemorySaver::on(level);
}

QStringList readOpenProfiles(const QJsonObject& root)
{
    const QJsonValue profile = root.value(QLatin1String("profile"));
    if (!profile.isObject())
        return {};
    const QJsonObject profileObject = profile.toObject();
    QJsonObject infoCache = profileObject.value(QLatin1String("info_cache")).toObject();
    // A cache that holds anything but objects counts as an empty one.
    for (auto it = infoCache.constBegin(); it != infoCache.constEnd(); ++it) {
        if (!it.value().isObject()) {
            infoCache = {};
            break;
        }
    }
    const QJsonValue lastActive = profileObject.value(QLatin1String("last_active_profiles"));
    if (!lastActive.isArray())
        return {};
    const QJsonArray folders = lastActive.toArray();
    // A list that holds anything but strings counts as no list at all.
    for (const QJsonValue& folder : folders) {
        if (!folder.isString())
            return {};
    }
    QStringList names;
    for (const QJsonValue& folder : folders) {
        const QString folderName = folder.toString();
        const QJsonValue name = infoCache.value(folderName).toObject().value(QLatin1String("name"));
        names << (name.isString() ? name.toString() : folderName);
    }
    return names;
}

} // namespace

std::optional<ChromiumSettings> ChromiumSettings::parse(const QByteArray& localState)
{
    const std::optional<QJsonObject> root = topLevelObject(localState);
    if (!root)
        return std::nullopt;
    return ChromiumSettings {readMemorySaver(*root), readOpenProfiles(*root)};
}

bool ChromiumSettings::restoresTabs(const QByteArray& preferences)
{
    const std::optional<QJsonObject> root = topLevelObject(preferences);
    if (!root)
        return false;
    const QJsonValue session = root->value(QLatin1String("session"));
    if (!session.isObject())
        return false;
    return JsonNumber::toInt64(session.toObject().value(QLatin1String("restore_on_startup"))) == 1;
}

std::optional<QByteArray> ChromiumSettings::readFile(const QString& path)
{
    return RegularFile::bytes(path, maxFileBytes);
}

QString levelWord(ChromiumSettings::MemorySaver::Level level)
{
    switch (level) {
    case ChromiumSettings::MemorySaver::Level::moderate: return QStringLiteral("Moderate");
    case ChromiumSettings::MemorySaver::Level::balanced: return QStringLiteral("Balanced");
    case ChromiumSettings::MemorySaver::Level::maximum: return QStringLiteral("Maximum");
    }
    return {};
}

} // namespace sprylo
