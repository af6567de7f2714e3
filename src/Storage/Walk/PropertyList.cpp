/*
 * Reads an XML property list by recursive descent into nested QVariants. After parseDictionary()
 * has checked the two outer elements, readDict() and readValue() call each other for whatever is
 * nested. Each starts on an element's start tag and, when it succeeds, leaves the reader at its
 * end tag, so the caller's loop goes on with the next sibling. One value that cannot be read gives
 * up the whole list.
 */
#include "Storage/Walk/PropertyList.h"

#include "Platform/RegularFile.h"

#include <QFile>
#include <QVariantList>
#include <QXmlStreamReader>

namespace sprylo::PropertyList {

namespace {

constexpr qint64 largestFile = 4 * 1024 * 1024;

std::optional<QVariant> readValue(QXmlStreamReader& xml);

std::optional<QVariant> readDict(QXmlStreamReader& xml)
{
    QVariantMap map;
    // False at the dict's end tag, but also on a parse error, which parseDictionary() tells apart
    // with hasError().
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return std::nullopt;
        const QString key = xml.readElementText();
        // A key with no value after it meets the dict's end tag here.
        if (!xml.readNextStartElement())
            return std::nullopt;
        auto value = readValue(xml);
        if (!value)
            return std::nullopt;
        // A repeated key keeps its last value.
        map.insert(key, *value);
    }
    return QVariant(map);
}

std::optional<QVariant> readValue(QXmlStreamReader& xml)
{
    const auto name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml);
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) {
            auto value = readValue(xml);
            if (!value)
                return std::nullopt;
            list << *value;
        }
        return QVariant(list);
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        // Without this the enclosing loop would take this element's end tag for its own and stop
        // early.
        xml.skipCurrentElement();
        return QVariant(value);
    }
    if (name == QLatin1String("integer")) {
        bool ok = false;
        // " 42 " reads as 42; empty text or a number beyond 64 signed bits fails.
        const qlonglong value = xml.readElementText().trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (name == QLatin1String("real")) {
        bool ok = false;
        const double value = xml.readElementText().trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (name == QLatin1String("string") || name == QLatin1String("date") || name == QLatin1String("data")) {
        const bool isString = name == QLatin1String("string");
        const QString text = xml.readElementText();
        // Only strings count as strings; dates and data are kept as bytes of text.
        return isString ? QVariant(text) : QVariant(text.toUtf8());
    }
    return std::nullopt;
}

} // namespace

std::optional<QVariantMap> parseDictionary(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return std::nullopt;
    auto dict = readDict(xml);
    // A file cut short ends the loops as a closed dict would, and only the reader's error shows
    // it.
    if (!dict || xml.hasError())
        return std::nullopt;
    return dict->toMap();
}

std::optional<QVariantMap> readDictionary(const QString& path)
{
    const auto bytes = RegularFile::bytes(path, largestFile);
    if (!bytes)
        return std::nullopt;
    return parseDictionary(*bytes);
}

} // namespace sprylo::PropertyList
