/*
 * Feeds the event list: it folds a report's events into groups, keeps the current time and the
 * highlighted id beside them, and turns each group into words, a symbol and a button target. The
 * data roles call the same static helpers that the delegate and the page's menu use, so painted
 * and spoken texts share one wording. setEvents() replaces rows and time together, while
 * setSelectedEventID() touches only the highlight.
 */
#include "UI/Timeline/TimelineEventModel.h"

#include "Core/DateText.h"
#include "Core/TimelineFormat.h"

#include <QLocale>

namespace sprylo {

namespace {
// repeatLabel() inserts it and repeatSpokenLabel() searches for it, so both have to use this one
// constant.
const QString middleDot = QStringLiteral(" \u00B7 ");
} // namespace

TimelineEventModel::TimelineEventModel(QObject* parent)
    : KeyedListModel(parent)
{
}

void TimelineEventModel::setEvents(const QList<TimelineEvent>& events, const QDateTime& now)
{
    // Set first, so that a read during the replacement words its days by the new time. The
    // highlighted id is kept; if its event is gone, it matches no row.
    m_now = now;
    replaceItems(TimelineEventGroup::group(events));
}

void TimelineEventModel::setSelectedEventID(const std::optional<QString>& id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    // Covers all rows, because the old and the new highlight may sit in different ones. An empty
    // list has no valid range to announce.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {SelectedRole, SelectedRepeatRole});
}

QVariant TimelineEventModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TimelineEventGroup& group = item(index);
    switch (role) {
    case Qt::DisplayRole: return title(group);
    case Qt::AccessibleTextRole: return spokenSummary(group, m_now);
    case Qt::AccessibleDescriptionRole: return QStringLiteral("Highlights it on the chart");
    case IdRole: return group.id();
    case SelectedRole: return isSelected(group, m_selected);
    case DestinationRole:
        if (const auto place = destination(group.lead))
            return place->first;
        return {};
    case RepeatLabelsRole: {
        QStringList labels;
        for (qsizetype i = 0; i < group.repeats.size() && i < shownRepeats; ++i)
            labels << repeatLabel(group.repeats[i], m_now);
        return labels;
    }
    case SelectedRepeatRole:
        // The answer is also -1 when the highlighted time lies beyond the five chips, although
        // SelectedRole is then true.
        for (qsizetype i = 0; i < group.repeats.size() && i < shownRepeats; ++i)
            if (m_selected == group.repeats[i].id())
                return int(i);
        return -1;
    default: return {};
    }
}

Qt::ItemFlags TimelineEventModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString TimelineEventModel::title(const TimelineEventGroup& group)
{
    QString text = group.lead.title();
    // The lead counts too: 6 repeats read "7 times".
    if (!group.repeats.isEmpty())
        text += QStringLiteral(", ") + QString::number(group.repeats.size() + 1) + QStringLiteral(" times");
    return text;
}

QString TimelineEventModel::spokenSummary(const TimelineEventGroup& group, const QDateTime& now)
{
    const TimelineEvent& lead = group.lead;
    QStringList parts {startTime(lead) + QLatin1Char(' ') + TimelineFormat::day(lead.start(), now), title(group),
                       lead.explanation(), lead.advice().value_or(QString()), lead.facts().join(QStringLiteral(", "))};
    // A missing explanation, advice or list of facts would otherwise leave a bare separator.
    parts.removeAll(QString());
    // Parts that are sentences already end in a full stop: no second one.
    QString spoken;
    for (const QString& part : std::as_const(parts)) {
        // "A." before "B" and "A" before "B" both become "A. B".
        if (!spoken.isEmpty())
            spoken += spoken.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
        spoken += part;
    }
    return spoken;
}

QString TimelineEventModel::symbol(const TimelineEvent& event)
{
    switch (event.kind()) {
    case TimelineEvent::Kind::slowdown:
        // slowdown() is dereferenced only under this kind, so an event of this kind has to carry
        // one.
        return event.slowdown()->isSevere() ? QStringLiteral("exclamationmark.octagon.fill") : QStringLiteral("tortoise.fill");
    case TimelineEvent::Kind::appGrowth: return QStringLiteral("chart.line.uptrend.xyaxis");
    case TimelineEvent::Kind::diskFilling: return QStringLiteral("internaldrive.fill");
    case TimelineEvent::Kind::spryloed: return QStringLiteral("bolt.fill");
    }
    return {};
}

std::optional<std::pair<QString, AppDestination>> TimelineEventModel::destination(const TimelineEvent& event)
{
    switch (event.kind()) {
    case TimelineEvent::Kind::slowdown:
    case TimelineEvent::Kind::appGrowth:
        return std::pair(QStringLiteral("See Memory Now"), AppDestination::of(SectionTab::memoryNow));
    case TimelineEvent::Kind::diskFilling:
        return std::pair(QStringLiteral("Open Storage"), AppDestination::of(SectionTab::storageCleanUp));
    case TimelineEvent::Kind::spryloed: return std::nullopt;
    }
    return std::nullopt;
}

QString TimelineEventModel::startTime(const TimelineEvent& event)
{
    // Converted first, so a start held in UTC shows the user's own hour.
    return DateText::shortTime(event.start().toLocalTime().time());
}

QString TimelineEventModel::repeatLabel(const TimelineEvent& event, const QDateTime& now)
{
    QString label = startTime(event) + QLatin1Char(' ') + TimelineFormat::day(event.start(), now).toLower();
    const QStringList facts = event.facts();
    if (!facts.isEmpty())
        label += middleDot + facts.first();
    return label;
}

QString TimelineEventModel::repeatSpokenLabel(const QString& label)
{
    // Works on a copy, since replace() changes a string in place. A label without a fact has no
    // dot and gains only the opening words.
    return QStringLiteral("Also at ") + QString(label).replace(middleDot, QStringLiteral(", "));
}

QString TimelineEventModel::moreText(const TimelineEventGroup& group)
{
    if (group.repeats.size() <= shownRepeats)
        return {};
    // 7 repeats give "and 2 more". layout() makes room for this text only when it is not empty.
    return QStringLiteral("and ") + QString::number(group.repeats.size() - shownRepeats) + QStringLiteral(" more");
}

bool TimelineEventModel::isSelected(const TimelineEventGroup& group, const std::optional<QString>& selectedEventID)
{
    if (!selectedEventID)
        return false;
    if (*selectedEventID == group.lead.id())
        return true;
    // Searches all repeats, not only the five with chips, so the row keeps its border when the
    // highlighted time is among those merely counted.
    for (const TimelineEvent& repeat : group.repeats)
        if (*selectedEventID == repeat.id())
            return true;
    return false;
}

} // namespace sprylo
