/*
 * Finds simulator devices that can no longer run and names them for display. deviceFolders drives
 * the search: it locates simctl, collects three JSON listings, lets knownRuntimes merge two of
 * them into a set of installed runtimes, and has parse pick the unavailable devices whose runtime
 * is not in that set. A failed step yields an empty list, never a partial answer. osVersion and
 * label stand apart from the search and turn a device folder into readable text.
 */
#include "Storage/UnavailableSimulators.h"

#include "Storage/FolderListing.h"
#include "Storage/PropertyList.h"
#include "Platform/ToolRunner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sprylo::UnavailableSimulators {

namespace {

// Given to each tool run separately, so it does not bound deviceFolders as a whole, which makes up
// to four runs.
constexpr double toolTimeout = 20.0;

// Accepts only a document whose top level is an object; a valid JSON array is refused like a
// syntax error.
std::optional<QJsonObject> jsonObject(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<QString> simctlPath()
{
    const auto output = ToolRunner::system().run(QStringLiteral("/usr/bin/xcode-select"), {QStringLiteral("-p")}, toolTimeout);
    if (!output)
        return std::nullopt;
    // The tool ends its output with a newline, which would otherwise land in the middle of the
    // path built below.
    const QString developer = QString::fromUtf8(*output).trimmed();
    if (developer.isEmpty())
        return std::nullopt;
    const QString path = developer + QStringLiteral("/usr/bin/simctl");
    if (!ToolRunner::isExecutableFile(path))
        return std::nullopt;
    return path;
}

QStringList deviceFolders()
{
    const auto simctl = simctlPath();
    if (!simctl)
        return {};
    const auto devices = ToolRunner::system().run(*simctl, {"list", "-j", "devices"}, toolTimeout);
    if (!devices)
        return {};
    const auto runtimes = ToolRunner::system().run(*simctl, {"list", "-j", "runtimes"}, toolTimeout);
    if (!runtimes)
        return {};
    const auto images = ToolRunner::system().run(*simctl, {"runtime", "list", "-j"}, toolTimeout);
    if (!images)
        return {};
    const auto known = knownRuntimes(*runtimes, *images);
    if (!known)
        return {};
    return parse(*devices, *known);
}

// Both listings feed one set, so a runtime named in either counts as installed. A malformed entry
// rejects the whole result, because a runtime missing from the set makes its unavailable devices
// eligible in parse.
std::optional<QSet<QString>> knownRuntimes(const QByteArray& runtimes, const QByteArray& images)
{
    const auto runtimeObject = jsonObject(runtimes);
    const auto imageObject = jsonObject(images);
    if (!runtimeObject || !imageObject || !runtimeObject->value(QStringLiteral("runtimes")).isArray())
        return std::nullopt;
    QSet<QString> known;
    for (const QJsonValue& element : runtimeObject->value(QStringLiteral("runtimes")).toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonValue identifier = element.toObject().value(QStringLiteral("identifier"));
        if (identifier.isString())
            known.insert(identifier.toString());
    }
    // Iterating the object gives its values; the keys are not needed.
    for (const QJsonValue& value : *imageObject) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonValue identifier = value.toObject().value(QStringLiteral("runtimeIdentifier"));
        if (identifier.isString())
            known.insert(identifier.toString());
    }
    return known;
}

QStringList parse(const QByteArray& devices, const QSet<QString>& knownRuntimes)
{
    const auto object = jsonObject(devices);
    if (!object || !object->value(QStringLiteral("devices")).isObject())
        return {};
    const QJsonObject byRuntime = object->value(QStringLiteral("devices")).toObject();
    QStringList folders;
    for (auto it = byRuntime.begin(); it != byRuntime.end(); ++it) {
        // A device can be unavailable while its runtime is installed; such devices are left out.
        if (knownRuntimes.contains(it.key()) || !it.value().isArray())
            continue;
        for (const QJsonValue& value : it.value().toArray()) {
            // A value that is not an object becomes an empty one here and fails the isAvailable
            // check below.
            const QJsonObject device = value.toObject();
            const QJsonValue available = device.value(QStringLiteral("isAvailable"));
            const QJsonValue dataPath = device.value(QStringLiteral("dataPath"));
            const QString udid = device.value(QStringLiteral("udid")).toString();
            // Only an explicit false for isAvailable counts; a missing or non-boolean value leaves
            // the device out.
            if (!available.isBool() || available.toBool() || !dataPath.isString() || udid.isEmpty())
                continue;
            // Takes the parent of the data folder: ".../Devices/ABC/data" gives ".../Devices/ABC",
            // whose last name must then equal the udid "ABC".
            const QString folder = QFileInfo(dataPath.toString()).path();
            // Only a device's own folder, named after its udid, is ever offered.
            if (QFileInfo(folder).fileName() == udid)
                folders << folder;
        }
    }
    return folders;
}

// Keeps what follows the last dot, then turns its first hyphen into a space and the others into
// dots: "com.apple.CoreSimulator.SimRuntime.iOS-17-2" becomes "iOS-17-2", then "iOS 17.2". A last
// piece without a hyphen is returned as it is.
QString osVersion(const QString& runtime)
{
    const QStringList pieces = runtime.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? runtime : pieces.last();
    const QStringList parts = last.split(QLatin1Char('-'));
    if (parts.size() < 2)
        return last;
    return parts.first() + QLatin1Char(' ') + parts.mid(1).join(QLatin1Char('.'));
}

// Joins the device's name and system version, as in "iPhone 15, iOS 17.2". Without a readable
// plist or a string name it falls back to the folder's own name, and without a string runtime to
// the device name alone.
QString label(const QString& deviceFolder)
{
    const auto plist = PropertyList::readDictionary(FolderListing::join(deviceFolder, QStringLiteral("device.plist")));
    const QString own = QFileInfo(deviceFolder).fileName();
    if (!plist)
        return own;
    const QVariant name = plist->value(QStringLiteral("name"));
    if (name.typeId() != QMetaType::QString)
        return own;
    const QVariant runtime = plist->value(QStringLiteral("runtime"));
    if (runtime.typeId() == QMetaType::QString)
        return name.toString() + QStringLiteral(", ") + osVersion(runtime.toString());
    return name.toString();
}

} // namespace sprylo::UnavailableSimulators
