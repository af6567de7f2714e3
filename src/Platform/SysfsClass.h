#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace sprylo {

// The devices of one /sys/class folder and their text attributes.
namespace SysfsClass {

struct Entry {
    int number = 0;  // N of <prefix>N
    QString name;    // "hwmon3"
    std::string dir; // its folder, ending in '/', ready for attribute names
};

// The entries named <prefix>N of a class folder, by N (hwmon2 before hwmon10).
QList<Entry> numbered(const QString& classFolder, const QString& prefix);

// A text attribute, trimmed; absent when unreadable.
std::optional<QString> text(const std::string& path);

} // namespace SysfsClass
} // namespace sprylo
