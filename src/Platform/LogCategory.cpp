/*
 * Hands out one logging category per name, creating it under a mutex on the first request and
 * returning the same object afterwards.
 */
#include "Platform/LogCategory.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>
#include <string>

namespace sprylo::log {

const QLoggingCategory& category(const char* name)
{
    static QMutex mutex;
    static std::map<std::string, std::unique_ptr<QLoggingCategory>> categories;
    static std::map<std::string, std::string> names; // keeps the full names alive
    QMutexLocker lock(&mutex);
    auto it = categories.find(name);
    if (it != categories.end())
        return *it->second;
    std::string full = std::string(subsystem) + "." + name;
    // QLoggingCategory keeps the pointer it is given, so the text must outlive it; map entries
    // stay in place as others are added.
    auto& stored = names[name] = full;
    auto& slot = categories[name] = std::make_unique<QLoggingCategory>(stored.c_str());
    return *slot;
}

} // namespace sprylo::log
