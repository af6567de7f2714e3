/*
 * Converts the record of a run to JSON and back. Reading is all or nothing: one missing or
 * malformed field rejects the whole record, so callers never get a half-filled run. The key names
 * are written out in both directions and have to change together.
 */
#include "SpryloNow/SpryloRun.h"

#include "Core/JsonNumber.h"
#include "Core/JsonValues.h"

#include <QJsonArray>

namespace sprylo {

namespace {

// An empty array gives an empty list, which is valid, while a single entry that is not a string
// rejects the whole array.
std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        names.append(item.toString());
    }
    return names;
}

} // namespace

QJsonObject SpryloRun::toJson() const
{
    return QJsonObject {
        {QStringLiteral("date"), JsonNumber::fromDate(date)},
        {QStringLiteral("usedBytesBefore"), JsonNumber::fromUInt64(usedBytesBefore)},
        {QStringLiteral("usedBytesAfter"), JsonNumber::fromUInt64(usedBytesAfter)},
        {QStringLiteral("pressureBefore"), pressureBefore},
        {QStringLiteral("pressureAfter"), pressureAfter},
        {QStringLiteral("appsHandled"), QJsonArray::fromStringList(appsHandled)},
        {QStringLiteral("appsStillOpen"), QJsonArray::fromStringList(appsStillOpen)},
    };
}

std::optional<SpryloRun> SpryloRun::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto date = JsonNumber::toDate(object.value(QStringLiteral("date")));
    const auto before = jsonUnsigned(object.value(QStringLiteral("usedBytesBefore")));
    const auto after = jsonUnsigned(object.value(QStringLiteral("usedBytesAfter")));
    const auto pressureBefore = JsonNumber::toDouble(object.value(QStringLiteral("pressureBefore")));
    const auto pressureAfter = JsonNumber::toDouble(object.value(QStringLiteral("pressureAfter")));
    const auto handled = stringList(object.value(QStringLiteral("appsHandled")));
    const auto stillOpen = stringList(object.value(QStringLiteral("appsStillOpen")));
    // These test whether a value was read, not what it is, so a pressure of 0 is accepted.
    if (!date || !before || !after || !pressureBefore || !pressureAfter || !handled || !stillOpen)
        return std::nullopt;
    // The values are matched by position. Swapping `before` and `after` would still compile, as
    // both have the same type.
    return SpryloRun {*date, *before, *after, *pressureBefore, *pressureAfter, *handled, *stillOpen};
}

} // namespace sprylo
