/*
 * Reads the autostart entries and sorts them by trimmed name, ignoring case; if the source gives
 * none, its error is passed on as a failure instead.
 */
#include "Diagnostics/LoginItemsReader.h"

#include <QCollator>

#include <algorithm>

namespace sprylo::LoginItemsReader {

// An empty list can mean a failed read as well as no entry that starts at login.
QStringList Result::names() const
{
    QStringList names;
    if (entries)
        for (const AutostartEntry& entry : *entries)
            if (entry.startsAtLogin)
                names << entry.name;
    return names;
}

Result read(const AutostartEntries& source)
{
    QString error;
    auto entries = source.read(&error);
    if (!entries)
        return {std::nullopt, Failure::unavailable(error)};
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries->begin(), entries->end(), [&collator](const AutostartEntry& a, const AutostartEntry& b) {
        return collator.compare(a.name.trimmed(), b.name.trimmed()) < 0;
    });
    return {entries, std::nullopt};
}

} // namespace sprylo::LoginItemsReader
