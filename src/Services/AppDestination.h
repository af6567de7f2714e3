#pragma once

#include "CheckUp/CheckUpScope.h"

#include <QList>
#include <QString>

#include <optional>

namespace sprylo {

// The main window's sections, in sidebar and menu order.
enum class AppSection { home, storage, memory, apps, health, settings };

// The tabs of the tabbed sections, in their display order.
enum class SectionTab {
    memoryNow,
    memoryHistory,
    storageCleanUp,
    storageExplore,
    storageApps,
    appsInstalled,
    appsLeftBehind,
    appsStartup,
};

QList<AppSection> allSections();
QList<SectionTab> allTabs();

QString stringValue(AppSection section); // "home", "storage", …
QString stringValue(SectionTab tab);     // "memoryNow", …
std::optional<AppSection> appSectionFromString(const QString& value);
std::optional<SectionTab> sectionTabFromString(const QString& value);

QString title(AppSection section);  // "Home", "Storage", …
QString symbol(AppSection section); // the symbol the sidebar shows for it
QString title(SectionTab tab);      // the tab bar's segment title: "Now", "History", …

// The section a tab belongs to.
AppSection section(SectionTab tab);
// The section's tabs in declaration order; empty for sections without tabs.
QList<SectionTab> tabs(AppSection section);
std::optional<SectionTab> firstTab(AppSection section);

// Where the main window goes: a section and, optionally, the tab to select
// in it (absent keeps whatever tab the section showed last).
struct AppDestination {
    AppSection section = AppSection::home;
    std::optional<SectionTab> tab;

    // A section alone carries its first tab; a tab alone carries its section.
    static AppDestination of(AppSection section);
    static AppDestination of(SectionTab tab);
    // One launch-argument word: a tab's string value first, then a section's;
    // exact and case-sensitive. Anything else gives no destination.
    static std::optional<AppDestination> fromArgument(const QString& word);

    static const AppDestination home;
    static const AppDestination health;
    static const AppDestination settings;

    bool operator==(const AppDestination&) const = default;
};

size_t qHash(const AppDestination& destination, size_t seed = 0);

// A full-window page shown over the current section.
class AppPage {
public:
    enum class Kind { checkUp, spryloNow };

    static AppPage checkUp(CheckUpScope scope) { return AppPage(Kind::checkUp, scope); }
    static AppPage spryloNow() { return AppPage(Kind::spryloNow, CheckUpScope::everything); }

    Kind kind() const { return m_kind; }
    // Meaningful for the check-up page only.
    CheckUpScope scope() const { return m_scope; }

    bool operator==(const AppPage& other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::checkUp || m_scope == other.m_scope);
    }

private:
    AppPage(Kind kind, CheckUpScope scope)
        : m_kind(kind)
        , m_scope(scope)
    {
    }

    Kind m_kind;
    CheckUpScope m_scope;
};

} // namespace sprylo
