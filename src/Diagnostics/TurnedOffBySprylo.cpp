#include "Diagnostics/TurnedOffBySprylo.h"

#include "Core/ReferenceDate.h"
#include "Core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace sprylo::TurnedOffBySprylo {

namespace {

// What is stored: the readable records, and those that are not, each with
// the number of readable records before it.
struct Stored {
    QList<TurnedOffItem> items;
    QList<std::pair<qsizetype, QJsonValue>> unreadable;
    bool isUnreadableWhole = false; // a value that is not a list of records at all
};

std::optional<TurnedOffItem> decode(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue label = object.value(QStringLiteral("label"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue path = object.value(QStringLiteral("plistPath"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    if (!label.isString() || !name.isString() || !path.isString() || !date.isDouble())
        return std::nullopt;
    return TurnedOffItem {label.toString(), name.toString(), path.toString(), ReferenceDate::fromSeconds(date.toDouble())};
}

QJsonObject encode(const TurnedOffItem& item)
{
    return QJsonObject {{QStringLiteral("label"), item.label},
                        {QStringLiteral("name"), item.name},
                        {QStringLiteral("plistPath"), item.plistPath},
                        {QStringLiteral("date"), ReferenceDate::seconds(item.date)}};
}

Stored load(const Settings& settings)
{
    Stored stored;
    if (!settings.contains(SettingKey::turnedOffBySprylo))
        return stored;
    const QVariant value = settings.value(SettingKey::turnedOffBySprylo);
    if (value.typeId() != QMetaType::QByteArray) {
        stored.isUnreadableWhole = true;
        return stored;
    }
    const QJsonDocument document = QJsonDocument::fromJson(value.toByteArray());
    if (!document.isArray()) {
        stored.isUnreadableWhole = true;
        return stored;
    }
    for (const QJsonValue& element : document.array()) {
        if (const auto item = decode(element))
            stored.items.append(*item);
        else
            stored.unreadable.append({stored.items.size(), element});
    }
    return stored;
}

void save(const Stored& stored, Settings& settings)
{
    if (stored.isUnreadableWhole) {
        // Kept, not overwritten: every value set aside so far stays.
        QVariantList aside = settings.value(SettingKey::turnedOffBySpryloUnreadable).toList();
        aside.append(settings.value(SettingKey::turnedOffBySprylo));
        settings.setValue(SettingKey::turnedOffBySpryloUnreadable, aside);
    }
    QJsonArray array;
    qsizetype next = 0;
    for (qsizetype i = 0; i <= stored.items.size(); ++i) {
        while (next < stored.unreadable.size() && stored.unreadable.at(next).first <= i)
            array.append(stored.unreadable.at(next++).second);
        if (i < stored.items.size())
            array.append(encode(stored.items.at(i)));
    }
    if (array.isEmpty())
        settings.remove(SettingKey::turnedOffBySprylo);
    else
        settings.setValue(SettingKey::turnedOffBySprylo, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

QList<TurnedOffItem> all(const Settings& settings)
{
    return load(settings).items;
}

void record(const QList<TurnedOffItem>& items, Settings& settings)
{
    Stored stored = load(settings);
    QSet<QString> labels;
    for (const TurnedOffItem& item : std::as_const(stored.items))
        labels.insert(item.label);
    for (const TurnedOffItem& item : items) {
        if (labels.contains(item.label))
            continue; // the first record of a label stays as it was
        labels.insert(item.label);
        stored.items.append(item);
    }
    save(stored, settings);
}

void record(const QList<LaunchItem>& items, Settings& settings, const QDateTime& now)
{
    QList<TurnedOffItem> records;
    for (const LaunchItem& item : items)
        records.append({item.label, LaunchItemNames::describe(item).name, item.plistPath, now});
    record(records, settings);
}

void forget(const QString& label, Settings& settings)
{
    Stored stored = load(settings);
    QList<TurnedOffItem> kept;
    QList<std::pair<qsizetype, QJsonValue>> unreadable;
    qsizetype u = 0;
    for (qsizetype i = 0; i <= stored.items.size(); ++i) {
        while (u < stored.unreadable.size() && stored.unreadable.at(u).first <= i)
            unreadable.append({kept.size(), stored.unreadable.at(u++).second});
        if (i < stored.items.size() && stored.items.at(i).label != label)
            kept.append(stored.items.at(i));
    }
    stored.items = kept;
    stored.unreadable = unreadable;
    save(stored, settings);
}

} // namespace sprylo::TurnedOffBySprylo
