#pragma once

#include "Diagnostics/LaunchItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace sprylo {

class Settings;

// One background item the program turned off: a unit, or an autostart entry.
struct TurnedOffItem {
    QString label;     // the unit's name or the entry's file name; the record's identity
    QString name;      // its readable name when it was recorded
    QString plistPath; // the unit file, or the user's autostart file that keeps the entry off
    QDateTime date;

    QString id() const { return label; }
    bool operator==(const TurnedOffItem&) const = default;
};

// The list of what the program itself turned off, under "turnedOffBySprylo"
// as a JSON array of records ("date" in seconds since 2001), at most one per
// label, in the order first recorded. A record this version cannot read is
// kept as it is and written back in its place; a stored value that cannot be
// read at all is set aside before anything is written over it. Main thread.
namespace TurnedOffBySprylo {

QList<TurnedOffItem> all(const Settings& settings);
void record(const QList<LaunchItem>& items, Settings& settings, const QDateTime& now);
void record(const QList<TurnedOffItem>& items, Settings& settings);
void forget(const QString& label, Settings& settings);

} // namespace TurnedOffBySprylo
} // namespace sprylo
