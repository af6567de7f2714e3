/*
 * Reduces a full disk breakdown to the figures kept for one day, and converts that record to and
 * from JSON. The constructor flattens the categories and their biggest items into hashes keyed by
 * kind and by path. Reading is all or nothing: one bad value rejects the whole record, while the
 * two optional fields may be missing altogether. That absence survives a round trip, so "not
 * recorded" stays distinct from empty or false.
 */
#include "Storage/Breakdown/DiskSnapshot.h"

#include "Core/JsonNumber.h"
#include "Core/JsonValues.h"

#include <QJsonArray>

namespace sprylo {

// The kinds hash starts present but empty, which lets the loop insert through it and marks the
// record as one that keeps kinds even if no item is listed.
DiskSnapshot::DiskSnapshot(const DiskBreakdown& breakdown)
    : date(breakdown.measuredAt)
    , freeBytes(breakdown.volume.availableBytes)
    , itemKinds(QHash<QString, DiskBreakdown::Kind> {})
    , includesProtectedFolders(breakdown.includesProtectedFolders)
{
    for (const DiskBreakdown::Category& category : breakdown.categories) {
        categories.insert(category.kind, category.bytes);
        for (const DiskBreakdown::Item& item : category.biggest) {
            const QString path = item.url.toLocalFile();
            // Skipping here keeps bytes and kind from the same listing; a path listed under two
            // categories belongs to the earlier one.
            if (items.contains(path))
                continue; // the first listing stays
            items.insert(path, item.bytes);
            itemKinds->insert(path, category.kind);
        }
    }
}

std::optional<uint64_t> DiskSnapshot::smallestListed(DiskBreakdown::Kind kind) const
{
    if (!itemKinds)
        return std::nullopt;
    std::optional<uint64_t> smallest;
    for (auto it = itemKinds->cbegin(); it != itemKinds->cend(); ++it) {
        // A record read from JSON may name a kind for a path that has no size, since fromJson()
        // does not compare the two hashes. Without this check such a path would count as 0 bytes
        // and become the smallest.
        if (it.value() != kind || !items.contains(it.key()))
            continue;
        const uint64_t bytes = items.value(it.key());
        if (!smallest || bytes < *smallest)
            smallest = bytes;
    }
    return smallest;
}

QJsonObject DiskSnapshot::toJson() const
{
    // Written flat as name, bytes, name, bytes. Following allKinds() gives a steady order that the
    // hash itself would not.
    QJsonArray pairs;
    for (DiskBreakdown::Kind kind : DiskBreakdown::allKinds()) {
        if (categories.contains(kind)) {
            pairs.append(DiskBreakdown::name(kind));
            pairs.append(JsonNumber::fromUInt64(categories.value(kind)));
        }
    }
    QJsonObject itemObject;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        itemObject.insert(it.key(), JsonNumber::fromUInt64(it.value()));
    QJsonObject o {{QStringLiteral("date"), JsonNumber::fromDate(date)},
                   {QStringLiteral("freeBytes"), JsonNumber::fromUInt64(freeBytes)},
                   {QStringLiteral("categories"), pairs},
                   {QStringLiteral("items"), itemObject}};
    // Left out when absent, not written as an empty object, so that reading it back gives an
    // absent value again.
    if (itemKinds) {
        QJsonObject kinds;
        for (auto it = itemKinds->cbegin(); it != itemKinds->cend(); ++it)
            kinds.insert(it.key(), DiskBreakdown::name(it.value()));
        o.insert(QStringLiteral("itemKinds"), kinds);
    }
    if (includesProtectedFolders)
        o.insert(QStringLiteral("includesProtectedFolders"), *includesProtectedFolders);
    return o;
}

std::optional<DiskSnapshot> DiskSnapshot::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto date = JsonNumber::toDate(o.value(QStringLiteral("date")));
    const auto free = jsonUnsigned(o.value(QStringLiteral("freeBytes")));
    const QJsonValue pairs = o.value(QStringLiteral("categories"));
    const QJsonValue itemValue = o.value(QStringLiteral("items"));
    if (!date || !free || !pairs.isArray() || !itemValue.isObject())
        return std::nullopt;
    DiskSnapshot snapshot;
    snapshot.date = *date;
    snapshot.freeBytes = *free;
    const QJsonArray list = pairs.toArray();
    // The loop reads entries i and i + 1. With three entries, i = 2 would look for a fourth.
    if (list.size() % 2 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < list.size(); i += 2) {
        const auto kind = list.at(i).isString() ? DiskBreakdown::kindNamed(list.at(i).toString()) : std::nullopt;
        const auto bytes = jsonUnsigned(list.at(i + 1));
        if (!kind || !bytes)
            return std::nullopt;
        // A kind that appears twice keeps its last figure.
        snapshot.categories.insert(*kind, *bytes);
    }
    const QJsonObject itemObject = itemValue.toObject();
    for (auto it = itemObject.begin(); it != itemObject.end(); ++it) {
        const auto bytes = jsonUnsigned(it.value());
        if (!bytes)
            return std::nullopt;
        snapshot.items.insert(it.key(), *bytes);
    }
    // A missing key is accepted, but a key with the wrong type or an unknown kind name rejects the
    // record.
    if (o.contains(QStringLiteral("itemKinds"))) {
        const QJsonValue kindsValue = o.value(QStringLiteral("itemKinds"));
        if (!kindsValue.isObject())
            return std::nullopt;
        QHash<QString, DiskBreakdown::Kind> kinds;
        const QJsonObject kindObject = kindsValue.toObject();
        for (auto it = kindObject.begin(); it != kindObject.end(); ++it) {
            const auto kind = it.value().isString() ? DiskBreakdown::kindNamed(it.value().toString()) : std::nullopt;
            if (!kind)
                return std::nullopt;
            kinds.insert(it.key(), *kind);
        }
        snapshot.itemKinds = kinds;
    }
    if (o.contains(QStringLiteral("includesProtectedFolders"))) {
        const QJsonValue flag = o.value(QStringLiteral("includesProtectedFolders"));
        if (!flag.isBool())
            return std::nullopt;
        snapshot.includesProtectedFolders = flag.toBool();
    }
    return snapshot;
}

} // namespace sprylo
