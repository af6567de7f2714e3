/*
 * Turns a plan into the short texts the pages show: one invitation while memory pressure is
 * raised, and a note for some of the listed applications. The invitation goes from the specific to
 * the general: an application that grew, then the suggested ones, then a plain message about
 * memory. Both functions accept a missing plan and keep no state, so a changed plan needs a new
 * call.
 */
#include "SpryloNow/SpryloNowReason.h"

#include "Core/ByteFormat.h"
#include "Core/TimelineFormat.h"

namespace sprylo {

std::optional<SpryloNowReason> SpryloNowReason::make(PressureLevel pressure, const std::optional<SpryloPlan>& plan)
{
    if (pressure == PressureLevel::normal)
        return std::nullopt;
    const QList<SpryloPlan::Item> items = plan ? plan->items : QList<SpryloPlan::Item>();
    // Only the first relaunch item is considered. In a plan from SpryloPlan::build that is the
    // relaunch item with the largest footprint, not the one that grew most.
    for (const SpryloPlan::Item& item : items) {
        if (item.action != SpryloPlan::Action::relaunch)
            continue;
        if (item.reason.kind == SpryloPlan::Reason::Kind::grew)
            return SpryloNowReason {item.app.name + QStringLiteral(" grew ") + ByteFormat::bytes(item.reason.bytes)
                                        + QStringLiteral(" in the last few hours"),
                                    QStringLiteral("Its windows come back after a relaunch"),
                                    QStringLiteral("Review ") + item.app.name};
        break;
    }
    const QList<SpryloPlan::Item> suggested = plan ? plan->suggested() : QList<SpryloPlan::Item>();
    // SpryloPlan::build suggests an item only when it is unused and not busy, which is what makes
    // both sentences below true.
    if (suggested.size() == 1) {
        const AppCandidate& app = suggested.first().app;
        return SpryloNowReason {app.name + QStringLiteral(" holds ") + ByteFormat::bytes(app.bytes)
                                    + QStringLiteral(" and you haven\u2019t used it"),
                                QStringLiteral("It doesn\u2019t look busy"), QStringLiteral("Review ") + app.name};
    }
    if (suggested.size() > 1) {
        uint64_t total = 0;
        for (const SpryloPlan::Item& item : suggested)
            total += item.app.bytes;
        const QString n = QString::number(suggested.size());
        return SpryloNowReason {n + QStringLiteral(" apps you haven\u2019t used hold ") + ByteFormat::bytes(total),
                                QStringLiteral("None look busy"), QStringLiteral("Review ") + n + QStringLiteral(" apps")};
    }
    // Also reached without a plan or with nothing suggested, so raised pressure always yields an
    // invitation.
    return SpryloNowReason {pressure == PressureLevel::critical ? QStringLiteral("Memory is running out")
                                                                : QStringLiteral("Memory is tight"),
                            QStringLiteral("See what\u2019s holding it, and choose what to quit"), QStringLiteral("Choose apps")};
}

QHash<int32_t, ProcessNote> SpryloNowReason::notes(const std::optional<SpryloPlan>& plan)
{
    QHash<int32_t, ProcessNote> notes;
    if (!plan)
        return notes;
    for (const SpryloPlan::Item& item : plan->items) {
        // Growth is noted whether or not the item is ticked, but idleness only for suggested
        // items: an idle application that is busy gets no note.
        if (item.reason.kind == SpryloPlan::Reason::Kind::grew)
            notes.insert(
                item.app.pid,
                ProcessNote {QStringLiteral("Grew ") + ByteFormat::bytes(item.reason.bytes) + QStringLiteral(" recently"), true});
        else if (item.reason.kind == SpryloPlan::Reason::Kind::unused && item.isSuggested)
            notes.insert(item.app.pid,
                         ProcessNote {QStringLiteral("Unused for ") + TimelineFormat::duration(item.reason.seconds), false});
    }
    return notes;
}

} // namespace sprylo
