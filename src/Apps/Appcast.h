#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace sprylo {

// An update feed in the appcast format of the common application
// self-update framework (an RSS document whose items carry "sparkle:"
// version elements and attributes), read with an event-driven parser that
// keeps only the releases.
namespace Appcast {

struct Release {
    QString display;              // the version shown to people
    std::optional<QString> build; // the machine version
    std::optional<QUrl> link;     // where to read about and get it (https only)
    bool operator==(const Release&) const = default;
};

// The newest usable release: items on a channel, and items needing a newer
// system than `systemVersion`, are passed over. Absent for data that does
// not parse (then `unreadable`, when given, is set) or holds no usable release.
std::optional<Release> latest(const QByteArray& data, const QString& systemVersion, bool* unreadable = nullptr);

// "a" is a newer version than "b": numeric dot-separated parts compared in
// turn (1.2 equals 1.2.0), otherwise the texts with digit runs compared by value.
bool isNewer(const QString& a, const QString& b);
// The parts of "2.10.1" (2, 10, 1); absent when a part is not a whole number.
std::optional<QList<int>> numericParts(const QString& version);
// Texts compared with their digit runs by value: <0, 0 or >0.
int compareNumerically(const QString& a, const QString& b);

} // namespace Appcast
} // namespace sprylo
