/*
 * Converts ledger entries to and from the JSON objects of the ledger file. Kinds and sources are
 * stored as words from two tables indexed by enum value, so the same tables serve writing and
 * reading. An absent source or end is left out by toJson and accepted by fromJson, while a key
 * that is present but unreadable rejects the whole entry.
 */
#include "Impact/ImpactEntry.h"

#include "Core/JsonNumber.h"
#include "Core/JsonValues.h"

#include <array>

namespace sprylo {

namespace {

// The order must follow the enumerators of Kind, because name() indexes by value: diskFreed is 1
// and gives "diskFreed". The words are stored in the file, so changing one makes entries already
// saved with it unreadable.
constexpr std::array kindNames {"movedToTrash",          "diskFreed",        "memoryGivenBack", "appUninstalled",
                                "startupItemsTurnedOff", "slowdownExplained"};
constexpr std::array sourceNames {"cleanup",   "largeFiles", "explorer",  "uninstall",
                                  "leftovers", "checkUp",    "spryloNow", "startupItems"};

// The position found becomes the enum value: "explorer" stands at 2 and gives Source::explorer.
// This holds only while the enumerators count up from 0 without gaps.
template <typename Enum, size_t N> std::optional<Enum> fromName(const std::array<const char*, N>& names, const QString& name)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return Enum(i);
    }
    return std::nullopt;
}

} // namespace

QString ImpactEntry::name(Kind kind)
{
    return QString::fromLatin1(kindNames[size_t(kind)]);
}
QString ImpactEntry::name(Source source)
{
    return QString::fromLatin1(sourceNames[size_t(source)]);
}

std::optional<ImpactEntry::Kind> ImpactEntry::kindFromName(const QString& name)
{
    return fromName<Kind>(kindNames, name);
}

std::optional<ImpactEntry::Source> ImpactEntry::sourceFromName(const QString& name)
{
    return fromName<Source>(sourceNames, name);
}

QJsonObject ImpactEntry::toJson() const
{
    QJsonObject object {
        {QStringLiteral("date"), JsonNumber::fromDate(date)},
        {QStringLiteral("kind"), name(kind)},
        {QStringLiteral("bytes"), JsonNumber::fromUInt64(bytes)},
        {QStringLiteral("count"), qint64(count)},
    };
    if (source)
        object.insert(QStringLiteral("source"), name(*source));
    if (end)
        object.insert(QStringLiteral("end"), JsonNumber::fromDate(*end));
    return object;
}

std::optional<ImpactEntry> ImpactEntry::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto date = JsonNumber::toDate(object.value(QStringLiteral("date")));
    const QJsonValue kindValue = object.value(QStringLiteral("kind"));
    const auto kind = kindValue.isString() ? kindFromName(kindValue.toString()) : std::nullopt;
    const auto bytes = jsonUnsigned(object.value(QStringLiteral("bytes")));
    const auto count = JsonNumber::toInt64(object.value(QStringLiteral("count")));
    if (!date || !kind || !bytes || !count)
        return std::nullopt;
    ImpactEntry entry {*date, *kind, std::nullopt, *bytes, *count, std::nullopt};
    // Dropping just an unknown source would lose it at the next save; rejecting the entry lets the
    // ledger keep the raw value instead.
    if (object.contains(QStringLiteral("source"))) {
        const QJsonValue sourceValue = object.value(QStringLiteral("source"));
        entry.source = sourceValue.isString() ? sourceFromName(sourceValue.toString()) : std::nullopt;
        if (!entry.source)
            return std::nullopt;
    }
    if (object.contains(QStringLiteral("end"))) {
        entry.end = JsonNumber::toDate(object.value(QStringLiteral("end")));
        if (!entry.end)
            return std::nullopt;
    }
    return entry;
}

} // namespace sprylo
