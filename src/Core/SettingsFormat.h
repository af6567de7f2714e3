#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace sprylo {

// The settings file's text: the INI dialect QSettings reads and writes, so
// a settings file written by either is read alike by both. Keys with "/" are
// grouped in sections; values keep their type as QSettings keeps it (text,
// lists, @ByteArray, @DateTime, @Variant, …), and numbers and Booleans read
// back as text, as they do from QSettings.
namespace SettingsFormat {

QByteArray encode(const QVariantMap& values);
QVariantMap decode(const QByteArray& text);

} // namespace SettingsFormat
} // namespace sprylo
