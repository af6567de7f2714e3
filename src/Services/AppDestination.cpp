/*
 * Two constant tables turn section and tab enumerators into their strings and parent sections, and
 * turn strings back into enumerators. A lookup by enumerator indexes its table directly, which is
 * why row order is checked at compile time; a lookup by string or by parent section scans the rows
 * from the top. Destinations are built on these lookups, so the first row that names a section
 * also decides which tab that section opens with.
 */
#include "Services/AppDestination.h"

#include <QHashFunctions>

namespace sprylo {

namespace {

// Every fact about a section or a tab lives in one row here; the sidebar,
// the tab bar, the menu and the launch words all read these tables.
struct SectionInfo {
    AppSection section;
    const char* value;
    const char* title;
    const char* symbol;
};

// The array's length comes from its rows, and the assertion below compares only the rows present,
// so an enumerator added at the end of AppSection needs its row added here as well.
constexpr SectionInfo sectionTable[] = {
    {AppSection::home, "home", "Home", "gauge.with.dots.needle.50percent"},
    {AppSection::storage, "storage", "Storage", "internaldrive"},
    {AppSection::memory, "memory", "Memory", "memorychip"},
    {AppSection::apps, "apps", "Apps", "square.grid.2x2"},
    {AppSection::health, "health", "Health", "heart.text.square"},
    {AppSection::settings, "settings", "Settings", "gearshape"},
};

struct TabInfo {
    SectionTab tab;
    const char* value;
    AppSection section;
    const char* title; // UTF-8: the segment's title in the tab bar
};

constexpr TabInfo tabTable[] = {
    {SectionTab::memoryNow, "memoryNow", AppSection::memory, "Now"},
    {SectionTab::memoryHistory, "memoryHistory", AppSection::memory, "History"},
    {SectionTab::storageCleanUp, "storageCleanUp", AppSection::storage, "Clean up"},
    {SectionTab::storageExplore, "storageExplore", AppSection::storage, "Folders"},
    {SectionTab::storageApps, "storageApps", AppSection::storage, "Applications"},
    {SectionTab::appsInstalled, "appsInstalled", AppSection::apps, "Installed"},
    {SectionTab::appsLeftBehind, "appsLeftBehind", AppSection::apps, "Left behind"},
    {SectionTab::appsStartup, "appsStartup", AppSection::apps, "Starts with your computer"},
};

// Row i must hold the enumerator whose value is i: storageCleanUp is the third tab, so its value
// is 2 and it must stand at index 2. The pointer to member lets one template check both tables.
template <typename Row, size_t N, typename Key> constexpr bool inDeclarationOrder(const Row (&table)[N], Key Row::*key)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].*key != Key(i))
            return false;
    return true;
}
// The rows are looked up by the enumeration's value.
static_assert(inDeclarationOrder(sectionTable, &SectionInfo::section));
static_assert(inDeclarationOrder(tabTable, &TabInfo::tab));

// Indexes without a bounds check, so the argument must be a declared enumerator, not a number cast
// from elsewhere.
const SectionInfo& info(AppSection section)
{
    return sectionTable[static_cast<int>(section)];
}
const TabInfo& info(SectionTab tab)
{
    return tabTable[static_cast<int>(tab)];
}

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

QString stringValue(AppSection section)
{
    return QString::fromLatin1(info(section).value);
}
QString stringValue(SectionTab tab)
{
    return QString::fromLatin1(info(tab).value);
}
QString title(AppSection section)
{
    return QString::fromLatin1(info(section).title);
}
QString symbol(AppSection section)
{
    return QString::fromLatin1(info(section).symbol);
}
QString title(SectionTab tab)
{
    return QString::fromUtf8(info(tab).title);
}
AppSection section(SectionTab tab)
{
    return info(tab).section;
}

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

// For storage this gives storageCleanUp, storageExplore and storageApps, in row order; for home no
// row matches and the list stays empty.
QList<SectionTab> tabs(AppSection section)
{
    QList<SectionTab> result;
    for (const auto& entry : tabTable) {
        if (entry.section == section)
            result << entry.tab;
    }
    return result;
}

// Absent for home, health and settings, which own no row in the tab table.
std::optional<SectionTab> firstTab(AppSection section)
{
    for (const auto& entry : tabTable) {
        if (entry.section == section)
            return entry.tab;
    }
    return std::nullopt;
}

AppDestination AppDestination::of(AppSection section)
{
    return {section, firstTab(section)};
}
AppDestination AppDestination::of(SectionTab tab)
{
    // The qualifier is needed: inside the struct, plain `section` would find the data member and
    // not the free function.
    return {sprylo::section(tab), tab};
}

std::optional<AppDestination> AppDestination::fromArgument(const QString& word)
{
    // "memory" is no tab's value, so it falls through to the section and yields memory with its
    // first tab, memoryNow; "memoryHistory" matches here and brings its section along.
    if (auto tab = sectionTabFromString(word))
        return of(*tab);
    if (auto section = appSectionFromString(word))
        return of(*section);
    return std::nullopt;
}

// Built at run time from tables that are compile-time constants, so they need no other file's
// statics to be ready first. All three sections have no tabs, so `tab` is absent in each.
const AppDestination AppDestination::home = AppDestination::of(AppSection::home);
const AppDestination AppDestination::health = AppDestination::of(AppSection::health);
const AppDestination AppDestination::settings = AppDestination::of(AppSection::settings);

size_t qHash(const AppDestination& destination, size_t seed)
{
    // No tab has the value -1, so an absent tab stays distinct from memoryNow, whose value is 0.
    // Both fields that equality compares go into the hash, so equal destinations hash alike.
    const int tab = destination.tab ? static_cast<int>(*destination.tab) : -1;
    return qHashMulti(seed, static_cast<int>(destination.section), tab);
}

} // namespace sprylo
