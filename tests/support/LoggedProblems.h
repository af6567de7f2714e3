#pragma once

#include "Core/Log.h"

#include <QStringList>

namespace sprylo::test {

// The program's recent warnings and errors, as the support report's
// problem section reads them, from the moment this object is made.
class LoggedProblems {
public:
    LoggedProblems()
    {
        RecentLog::install();
        RecentLog::clear();
    }
    ~LoggedProblems() { RecentLog::clear(); }

    // The messages logged by one service ("Memory", "Trash", …), oldest first.
    static QStringList of(const QString& category)
    {
        QStringList messages;
        for (const RecentLogEntry& entry : RecentLog::entries())
            if (entry.category == category)
                messages << entry.message;
        return messages;
    }
};

} // namespace sprylo::test
