/*
 * Words and asks the question shown before busy applications are quit. quitAnyway() settles the
 * empty list itself and otherwise has alert() build the message, then runs it through the
 * presenter and turns the chosen button into a yes or no. One item gets singular wording, more get
 * a joined list of names and one line of activity each.
 */
#include "UI/SpryloNow/BusyAppsAlert.h"

namespace sprylo::BusyAppsAlert {

namespace {

QString activityText(const SpryloPlan::Item& item)
{
    return item.busy ? item.busy->description() : QString();
}

} // namespace

// Needs at least one item, since takeLast() must have a name to take; quitAnyway() returns before
// calling it with none.
Alert alert(const QList<SpryloPlan::Item>& items)
{
    Alert a;
    a.style = Alert::Style::warning;
    if (items.size() == 1) {
        a.message = items.first().app.name + QStringLiteral(" looks busy");
        a.informativeText = activityText(items.first())
            + QStringLiteral(". It may be in the middle of something, and quitting stops it. Unfinished work there may be lost.");
        a.buttons = {QStringLiteral("Keep open"), QStringLiteral("Quit anyway")};
        return a;
    }
    QStringList names;
    QStringList lines;
    for (const SpryloPlan::Item& item : items) {
        names << item.app.name;
        lines << item.app.name + QStringLiteral(": ") + activityText(item);
    }
    // The last name is split off so that "and" comes before it: A, B and C give "A, B and C look
    // busy", and two names give "A and B look busy".
    const QString last = names.takeLast();
    a.message = names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last + QStringLiteral(" look busy");
    a.informativeText = lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nThey may be in the middle of something, and quitting stops them. Unfinished work there may be lost.");
    a.buttons = {QStringLiteral("Keep them open"), QStringLiteral("Quit anyway")};
    return a;
}

bool quitAnyway(const QList<SpryloPlan::Item>& items, AlertPresenter& presenter)
{
    if (items.isEmpty())
        return true;
    // 1 is the position of "Quit anyway" in both button lists built by alert(), so the order of
    // the buttons there and this number must change together.
    return presenter.run(alert(items)) == 1;
}

} // namespace sprylo::BusyAppsAlert
