#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace sprylo {

// Reads the top-level dictionary of an XML property list (strings, numbers,
// booleans, dates as text, nested dictionaries and arrays). Binary property
// lists and anything malformed read as nothing.
namespace PropertyList {

std::optional<QVariantMap> readDictionary(const QString& path);
std::optional<QVariantMap> parseDictionary(const QByteArray& xml);

} // namespace PropertyList
} // namespace sprylo
