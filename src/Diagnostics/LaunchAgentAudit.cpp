/*
 * Turns a list of launch items into findings about updaters, system helpers, units whose state is
 * unknown and the sheer number of services, and builds the remedy that disables a single item.
 * findings() is the entry point: it runs the four finding builders, each of which filters the list
 * for itself and returns nothing below its own threshold. They share the helpers that count
 * labels, add up memory and write the vendor texts. remedy() works on one item at a time and hands
 * the blocking call to the background worker in its context. No state is kept between calls.
 */
#include "Diagnostics/LaunchAgentAudit.h"

#include "Core/BackgroundWork.h"
#include "Diagnostics/LaunchControl.h"

#include <QCollator>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace sprylo::LaunchAgentAudit {

// Fragments of labels, not whole ones. They must be in lower case, because bringsSecurityFixes
// lowers the label before it searches for them.
const QStringList securityUpdaterLabels {
    QStringLiteral("google.keystone"),
    QStringLiteral("googleupdater"),
    QStringLiteral("com.microsoft.autoupdate"),
    QStringLiteral("com.microsoft.update"),
    QStringLiteral("edgeupdater"),
    QStringLiteral("com.microsoft.wdav"),
    QStringLiteral("com.brave"),
    QStringLiteral("org.mozilla"),
    QStringLiteral("com.vivaldi"),
    QStringLiteral("com.adobe.arm"),
    QStringLiteral("armdc"),
    QStringLiteral("us.zoom"),
};

namespace {

// The same label can occur more than once in the list, for example in two scopes, and then counts
// as one service in titles and thresholds.
int uniqueLabelCount(const QList<LaunchItem>& items)
{
    QSet<QString> labels;
    for (const LaunchItem& item : items)
        labels.insert(item.label);
    return static_cast<int>(labels.size());
}

// A footprint counts only together with a process identifier, so an item that is not running adds
// nothing even if it carries a number.
uint64_t residentBytes(const QList<LaunchItem>& items)
{
    uint64_t total = 0;
    for (const LaunchItem& item : items)
        if (item.processIdentifier && item.footprintBytes)
            total += *item.footprintBytes;
    return total;
}

// A sum of 0 becomes absent, so a finding does not claim a measurement of nothing. rankedByImpact
// treats both alike.
std::optional<uint64_t> measured(const QList<LaunchItem>& items)
{
    const uint64_t bytes = residentBytes(items);
    return bytes == 0 ? std::nullopt : std::optional(bytes);
}

QString vendorList(const QList<LaunchItem>& items)
{
    QSet<QString> vendors;
    for (const LaunchItem& item : items)
        vendors.insert(item.vendor);
    // The set drops repeated vendors but has no fixed order; sorting makes the sentence the same
    // on each scan.
    QStringList sorted(vendors.begin(), vendors.end());
    std::sort(sorted.begin(), sorted.end());
    return formattedList(sorted);
}

// Distinct labels per vendor, in the order vendors are first met.
QList<std::pair<QString, int>> vendorCounts(const QList<LaunchItem>& items)
{
    // The list keeps the order of first meeting, which the hash cannot. Each vendor enters with 0
    // and gets its number once all labels are collected: items x, x and y of one vendor give 2.
    QList<std::pair<QString, int>> counts;
    QHash<QString, QSet<QString>> labels;
    for (const LaunchItem& item : items) {
        if (!labels.contains(item.vendor))
            counts.append({item.vendor, 0});
        labels[item.vendor].insert(item.label);
    }
    // Bound by reference, so the assignment changes the list itself.
    for (auto& [vendor, count] : counts)
        count = static_cast<int>(labels.value(vendor).size());
    return counts;
}

QString isOrAre(int count)
{
    return count == 1 ? QStringLiteral("is") : QStringLiteral("are");
}

} // namespace

// Puts commas between the names and "and" before the last: "A", "A and B", "A, B and C". An empty
// list gives an empty string.
QString formattedList(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return names.first();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// Lists the twelve items with the largest footprints, one per line. Items without a footprint sort
// as 0 and so come last, and equal ones keep their given order. Labels are not merged here, so the
// same label in two scopes gives two lines, each with its scope.
QString evidence(const QList<LaunchItem>& items)
{
    QList<LaunchItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const LaunchItem& a, const LaunchItem& b) {
        return a.footprintBytes.value_or(0) > b.footprintBytes.value_or(0);
    });
    QStringList lines;
    for (const LaunchItem& item : sorted.mid(0, 12))
        lines << QStringLiteral("• ") + item.label + QStringLiteral(": ") + LaunchItem::title(item.scope) + QStringLiteral(", ")
                + item.costDescription();
    return lines.join(QLatin1Char('\n'));
}

// One chip for each of the largest vendors and a last chip, "Others", with the sum of the rest.
// With a limit of 6 and vendors counting 9, 4, 3, 3, 2, 2, 1 and 1, there are six chips and
// "Others" with 2. With no more vendors than the limit, that chip is left out.
QList<Finding::Chip> vendorChips(const QList<LaunchItem>& items, int limit)
{
    QList<std::pair<QString, int>> counts = vendorCounts(items);
    // Equal counts are ordered by name, so the choice of which vendor gets its own chip does not
    // depend on the order of the items.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    QList<Finding::Chip> chips;
    int others = 0;
    for (qsizetype i = 0; i < counts.size(); ++i) {
        if (i < limit)
            chips.append({counts.at(i).first, counts.at(i).second});
        else
            others += counts.at(i).second;
    }
    if (others > 0)
        chips.append({QStringLiteral("Others"), others});
    return chips;
}

// Sorts by the described name, ignoring case and following the locale, then keeps the first item
// of each label. If two items share a label, the one whose name sorts first stays; if the names
// are equal too, the one given first stays. The result is in name order, ready to be shown as a
// list.
QList<LaunchItem> oneItemPerLabel(const QList<LaunchItem>& items)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<LaunchItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const LaunchItem& a, const LaunchItem& b) {
        return collator.compare(LaunchItemNames::describe(a).name, LaunchItemNames::describe(b).name) < 0;
    });
    QList<LaunchItem> unique;
    QSet<QString> seen;
    for (const LaunchItem& item : sorted) {
        if (seen.contains(item.label))
            continue;
        seen.insert(item.label);
        unique.append(item);
    }
    return unique;
}

// Reports updaters that are still enabled, outside the daemon scope and free of any lock, from two
// distinct labels on. It carries a review list instead of a remedy, since each updater is decided
// on separately.
std::optional<Finding> updaterFinding(const QList<LaunchItem>& items)
{
    QList<LaunchItem> updaters;
    for (const LaunchItem& item : items)
        if (item.purpose == LaunchItem::Purpose::updater && item.scope != LaunchItem::Scope::daemon && !item.isDisabled
            && item.lock == LaunchItem::Lock::none) // what cannot be turned off is not offered for it
            updaters.append(item);
    const int count = uniqueLabelCount(updaters);
    if (count < 2)
        return std::nullopt;
    const int loaded = static_cast<int>(
        std::count_if(updaters.begin(), updaters.end(), [](const LaunchItem& item) { return item.isLoaded; }));
    Finding finding;
    finding.id = QStringLiteral("launch.updaters");
    finding.category = Finding::Category::backgroundItem;
    // Five updaters are still info; the sixth makes it moderate.
    finding.severity = count > 5 ? Finding::Severity::moderate : Finding::Severity::info;
    finding.title = QString::number(count) + QStringLiteral(" auto-updaters are set to start with your computer");
    finding.detail = vendorList(updaters) + QStringLiteral(" each install their own background updater, and ")
        + QString::number(loaded) + QStringLiteral(" of them ") + isOrAre(loaded)
        + QStringLiteral(" switched on right now.\n\nWhat this costs: these sit idle between wakeups rather than holding "
                         "memory, so switching them off buys you faster login and fewer background CPU and network "
                         "wakeups, not gigabytes of RAM. It is a small, permanent win rather than a dramatic one.\n\n"
                         "Turning an updater off does not stop you updating the app. You check from inside it instead, "
                         "and you can turn any of them back on in Apps, under Starts with your computer.");
    finding.measuredBytes = measured(updaters);
    finding.evidence = evidence(updaters);
    finding.summary = QStringLiteral("They wake up to check for updates. Switching them off speeds up login; it won\u2019t "
                                     "free much memory.");
    finding.visual = Finding::Visual(vendorChips(updaters, 6));
    // Autostart entries can be in this list too, although remedy() returns nothing for them.
    finding.review = Finding::Review {QStringLiteral("Review ") + QString::number(count) + QStringLiteral(" updaters"),
                                      oneItemPerLabel(updaters)};
    finding.symbolName = QStringLiteral("arrow.triangle.2.circlepath");
    return finding;
}

// Reports daemons from three items on, whether or not they are enabled. It sets neither remedy nor
// review, in keeping with its text: system helpers are reported, not changed. That is also why the
// severity stays at info.
std::optional<Finding> daemonFinding(const QList<LaunchItem>& items)
{
    QList<LaunchItem> daemons;
    for (const LaunchItem& item : items)
        if (item.scope == LaunchItem::Scope::daemon)
            daemons.append(item);
    // Counts items, not distinct labels, and the title shows the same number.
    if (daemons.size() < 3)
        return std::nullopt;
    Finding finding;
    finding.id = QStringLiteral("launch.daemons");
    finding.category = Finding::Category::backgroundItem;
    finding.severity = Finding::Severity::info;
    finding.title = QString::number(daemons.size()) + QStringLiteral(" system helpers start before you log in");
    finding.detail = QStringLiteral("These start with full access to the system when your computer starts up, whether or "
                                    "not you open the apps that installed them. ")
        + vendorList(daemons)
        + QStringLiteral(" account for them.\n\nChanging a system helper needs an administrator password and can break "
                         "the software that owns it, so Sprylo reports these rather than touching them. If you no longer "
                         "use one of these apps, uninstalling it properly is the safe way to remove its helper.");
    finding.measuredBytes = measured(daemons);
    finding.evidence = evidence(daemons);
    finding.summary = QStringLiteral("They start at boot, before you log in, whether or not you use their apps.");
    finding.visual = Finding::Visual(vendorChips(daemons, 6));
    finding.symbolName = QStringLiteral("lock.shield");
    return finding;
}

// Reports items whose lock says that the service manager gave no answer. One is enough, since the
// other findings cannot tell whether such an item is running. No memory amount or picture is set,
// because the finding is about missing knowledge rather than cost.
std::optional<Finding> unansweredFinding(const QList<LaunchItem>& items)
{
    QList<LaunchItem> unknown;
    for (const LaunchItem& item : items)
        if (item.lock == LaunchItem::Lock::unanswered)
            unknown.append(item);
    if (unknown.isEmpty())
        return std::nullopt;
    const int count = uniqueLabelCount(unknown);
    Finding finding;
    finding.id = QStringLiteral("launch.unanswered");
    finding.category = Finding::Category::backgroundItem;
    finding.severity = Finding::Severity::info;
    finding.title = QStringLiteral("Couldn’t ask systemd about background services");
    finding.detail = QStringLiteral("Your user’s service manager didn’t answer, so Sprylo can’t tell whether ")
        + (count == 1 ? QStringLiteral("the background service you or your applications added starts at login or runs")
                      : QStringLiteral("the ") + QString::number(count)
                   + QStringLiteral(" background services you or your applications added start at login or run"))
        + QStringLiteral(" now, and offers none to turn off. Updaters that open at login from an "
                         "autostart entry are still counted.\n\nLog out and back in if this lasts, then scan again.");
    finding.evidence = evidence(unknown);
    finding.summary = QStringLiteral("systemd didn’t answer, so what runs in the background is unknown.");
    finding.symbolName = QStringLiteral("exclamationmark.triangle.fill");
    return finding;
}

// Reports the sheer number of services, from twenty distinct labels on, over scopes other than
// autostart. Daemons and updaters counted by the other findings are counted here again, so the
// amounts of these findings must not be added together.
std::optional<Finding> volumeFinding(const QList<LaunchItem>& allItems)
{
    // The units alone: autostart entries are counted among the login items.
    QList<LaunchItem> items;
    for (const LaunchItem& item : allItems)
        if (item.scope != LaunchItem::Scope::autostart)
            items.append(item);
    const int total = uniqueLabelCount(items);
    if (total < 20)
        return std::nullopt;
    const int loaded = static_cast<int>(
        std::count_if(items.begin(), items.end(), [](const LaunchItem& item) { return item.isLoaded; }));
    QList<std::pair<QString, int>> counts = vendorCounts(items);
    // Vendors with equal counts stay in the order they were first met. The first four are named
    // with their numbers, as in "A (7), B (3)".
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList top;
    for (const auto& [vendor, count] : counts.mid(0, 4))
        top << vendor + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');

    Finding finding;
    finding.id = QStringLiteral("launch.volume");
    finding.category = Finding::Category::backgroundItem;
    finding.severity = Finding::Severity::moderate;
    finding.title = QString::number(total) + QStringLiteral(" background services you or your applications added are installed");
    finding.detail = QStringLiteral("Most of these arrived silently alongside an app rather than being chosen. ")
        + top.join(QStringLiteral(", ")) + QStringLiteral(" account for the largest share, and ") + QString::number(loaded)
        + QLatin1Char(' ') + isOrAre(loaded)
        + QStringLiteral(" switched on.\n\nEach one is a small, permanent cost to login time and background wakeups "
                         "rather than a drain on memory. Together they add up. Work through them in Apps, under Starts "
                         "with your computer, and switch off what you do not recognise or no longer use.");
    finding.measuredBytes = measured(items);
    finding.evidence = QStringLiteral("Scanned ~/.config/systemd/user, /etc/systemd/user and /etc/systemd/system. The "
                                      "system’s own units under /usr/lib/systemd are excluded. They come with your "
                                      "distribution and should not be changed.");
    // The remedy only opens the list where items are switched one by one; nothing is disabled in
    // bulk from here.
    finding.remedy = Finding::Remedy::opening(QStringLiteral("Review all ") + QString::number(total), RemedyPlace::appsStartup,
                                              QStringLiteral("Opened Starts with your computer."));
    finding.summary = QStringLiteral("Most arrived silently with an app. Each adds a little to login time and background "
                                     "wakeups.");
    finding.visual = Finding::Visual(vendorChips(items, 6));
    finding.symbolName = QStringLiteral("square.stack.3d.up");
    return finding;
}

// Runs the builders in a fixed order, which is also the order of the result. The finding about
// unanswered units comes before the threshold, so it appears even for a single item. The other
// three need at least five distinct labels in the whole list, autostart entries included, on top
// of their own limits.
QList<Finding> findings(const QList<LaunchItem>& items)
{
    QList<Finding> found;
    // However few they are, units whose state is unknown are said to be.
    if (auto finding = unansweredFinding(items))
        found.append(*finding);
    if (uniqueLabelCount(items) < 5)
        return found;
    // The builders share one signature, so they can be called in a loop; a new one joins by being
    // added here.
    for (auto make : {updaterFinding, daemonFinding, volumeFinding})
        if (auto finding = make(items))
            found.append(*finding);
    return found;
}

// Gives the middle paragraph of the confirmation that remedy() builds. A value without a case
// gives an empty string.
QString purposeSentence(LaunchItem::Purpose purpose)
{
    switch (purpose) {
    case LaunchItem::Purpose::updater:
        return QStringLiteral("Checks for updates in the background. Turning it off does not stop you updating the app "
                              "yourself.");
    case LaunchItem::Purpose::syncOrHelper:
        return QStringLiteral("Provides an ongoing feature such as sync, device support, or a menu bar extra. Only "
                              "disable if you know you do not need it.");
    case LaunchItem::Purpose::unknown:
        return QStringLiteral("Purpose could not be determined from the item’s name. Review before disabling.");
    }
    return {};
}

// Builds the action that disables one item, or nothing when the item is a daemon, an autostart
// entry, already disabled or locked. A caller must therefore be ready for an item without a
// button. The action needs the user's consent first, which requiresConfirmation asks of the page.
std::optional<Finding::Remedy> remedy(const LaunchItem& item)
{
    // An autostart entry is turned off as a login item, not through systemd.
    if (item.scope == LaunchItem::Scope::daemon || item.scope == LaunchItem::Scope::autostart || item.isDisabled
        || item.lock != LaunchItem::Lock::none)
        return std::nullopt;
    const QString name = LaunchItemNames::describe(item).name;
    Finding::Remedy remedy;
    remedy.label = QStringLiteral("Disable");
    // Most units have no name but their own: it is not said twice.
    const QString who = name == item.label ? name : name + QStringLiteral(" (") + item.label + QLatin1Char(')');
    remedy.confirmation = who + QStringLiteral(" will be stopped now and kept from starting at login.\n\n")
        + purposeSentence(item.purpose) + QStringLiteral("\n\nYou can switch it back on from this list at any time.");
    remedy.isPermanent = true;
    remedy.requiresConfirmation = true;
    // Label and name are copied into the action because it runs after the user agrees, when the
    // item passed in may no longer exist.
    remedy.perform = [label = item.label, name](RemedyContext& context, std::function<void(RemedyResult)> done) {
        // This copy of the shared pointer goes into the background call and keeps the control
        // alive until that call is over, even if the context lets go of it.
        const std::shared_ptr<const LaunchControl> control = context.launchControl;
        // Without a control or a worker nothing can be run, but done is still called, as the
        // engine waits for one report from each remedy.
        if (!control || !context.work) {
            done(RemedyResult::failure(QStringLiteral("systemd refused to disable ") + label
                                       + QStringLiteral(". It may be managed by your administrator.")));
            return;
        }
        // The first function makes the blocking call on the worker and returns an error or
        // nothing; the second receives that result and reports it. No error means success. The
        // label goes to systemd, while the name is what the user reads.
        context.work->each([control, label] { return control->disableAgent(label); },
                           [done, name](const std::optional<DiagnosticsError>& error) {
                               if (error)
                                   done(RemedyResult::failure(error->localizedDescription()));
                               else
                                   done(RemedyResult::success(QStringLiteral("Disabled ") + name
                                                              + QStringLiteral(". It will not start at login.")));
                           });
    };
    return remedy;
}

// Looks for each fragment anywhere in the lowered label, so "com.google.Keystone.Agent" matches
// "google.keystone". The item's purpose, scope and state play no part in the answer.
bool bringsSecurityFixes(const LaunchItem& item)
{
    const QString label = item.label.toLower();
    for (const QString& part : securityUpdaterLabels)
        if (label.contains(part))
            return true;
    return false;
}

} // namespace sprylo::LaunchAgentAudit
