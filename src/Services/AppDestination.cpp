#include "Services/AppDestination.h"

#include <QHashFunctions>

namespace sprylo {

namespace {

struct SectionInfo {
    AppSection section;
    const char* value;
    const char* title;
};

constexpr SectionInfo sectionTable[] = {
    {AppSection::home, "home", "Home"},
    {AppSection::storage, "storage", "Storage"},
    {AppSection::memory, "memory", "Memory"},
    {AppSection::apps, "apps", "Apps"},
    {AppSection::health, "health", "Health"},
    {AppSection::settings, "settings", "Settings"},
};

struct TabInfo {
    SectionTab tab;
    const char* value;
    AppSection section;
};

constexpr TabInfo tabTable[] = {
    {SectionTab::memoryNow, "memoryNow", AppSection::memory},
    {SectionTab::memoryHistory, "memoryHistory", AppSection::memory},
    {SectionTab::storageCleanUp, "storageCleanUp", AppSection::storage},
    {SectionTab::storageExplore, "storageExplore", AppSection::storage},
    {SectionTab::storageApps, "storageApps", AppSection::storage},
    {SectionTab::appsInstalled, "appsInstalled", AppSection::apps},
    {SectionTab::appsLeftBehind, "appsLeftBehind", AppSection::apps},
    {SectionTab::appsStartup, "appsStartup", AppSection::apps},
};

const SectionInfo& info(AppSection section) { return sectionTable[static_cast<int>(section)]; }
const TabInfo& info(SectionTab tab) { return tabTable[static_cast<int>(tab)]; }

} // namespace

QList<AppSection> allSections()
{
    QList<AppSection> result;
    for (const auto& entry : sectionTable)
        result << entry.section;
    return result;
}

QList<SectionTab> allTabs()
{
    QList<SectionTab> result;
    for (const auto& entry : tabTable)
        result << entry.tab;
    return result;
}

QString stringValue(AppSection section) { return QString::fromLatin1(info(section).value); }
QString stringValue(SectionTab tab) { return QString::fromLatin1(info(tab).value); }
QString title(AppSection section) { return QString::fromLatin1(info(section).title); }
AppSection section(SectionTab tab) { return info(tab).section; }

std::optional<AppSection> appSectionFromString(const QString& value)
{
    for (const auto& entry : sectionTable) {
        if (value == QLatin1String(entry.value))
            return entry.section;
    }
    return std::nullopt;
}

std::optional<SectionTab> sectionTabFromString(const QString& value)
{
    for (const auto& entry : tabTable) {
        if (value == QLatin1String(entry.value))
            return entry.tab;
    }
    return std::nullopt;
}

QList<SectionTab> tabs(AppSection section)
{
    QList<SectionTab> result;
    for (const auto& entry : tabTable) {
        if (entry.section == section)
            result << entry.tab;
    }
    return result;
}

std::optional<SectionTab> firstTab(AppSection section)
{
    for (const auto& entry : tabTable) {
        if (entry.section == section)
            return entry.tab;
    }
    return std::nullopt;
}

AppDestination AppDestination::of(AppSection section) { return {section, firstTab(section)}; }
AppDestination AppDestination::of(SectionTab tab) { return {sprylo::section(tab), tab}; }

std::optional<AppDestination> AppDestination::fromArgument(const QString& word)
{
    if (auto tab = sectionTabFromString(word))
        return of(*tab);
    if (auto section = appSectionFromString(word))
        return of(*section);
    return std::nullopt;
}

const AppDestination AppDestination::home = AppDestination::of(AppSection::home);
const AppDestination AppDestination::health = AppDestination::of(AppSection::health);
const AppDestination AppDestination::settings = AppDestination::of(AppSection::settings);

size_t qHash(const AppDestination& destination, size_t seed)
{
    const int tab = destination.tab ? static_cast<int>(*destination.tab) : -1;
    return qHashMulti(seed, static_cast<int>(destination.section), tab);
}

} // namespace sprylo
