#pragma once

#include "Storage/Trash/Controllers/TrashRunController.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <optional>

namespace sprylo {

// The status each row's file of a list was last announced with, so that a
// list draws again only the rows whose status changed. No copy of the run is
// kept (a copy shares the run's sets, which the controller would then copy
// whole at its next step). A step of a move names its items, and only their
// rows are weighed; any other change of the run weighs every row.
// Main thread only, like the lists that hold it.
class ShownTrashStatus {
public:
    // Starts weighing the rows for the run's last change.
    void begin(const TrashRunController& runs)
    {
        m_everyRow = !runs.lastConcerned();
        m_next.clear();
    }

    // Whether the row of these files must be drawn again; remembers the
    // status it is drawn with (the first file stands for the row).
    bool changed(const TrashRunController& runs, const QList<ItemUrl>& urls)
    {
        if (urls.isEmpty() || !runs.lastChangeConcerns(urls))
            return false;
        const std::optional<TrashRunController::Status> now = runs.status(urls);
        const auto before = m_shown.constFind(urls.first());
        const bool changed = now != (before == m_shown.constEnd() ? std::nullopt : std::optional(*before));
        if (m_everyRow && now)
            m_next.insert(urls.first(), *now);
        else if (!m_everyRow && changed && now)
            m_shown.insert(urls.first(), *now);
        else if (!m_everyRow && changed)
            m_shown.remove(urls.first());
        return changed;
    }

    // Ends the weighing: after every row was weighed, what was weighed is
    // all there is.
    void end()
    {
        if (m_everyRow)
            m_shown.swap(m_next);
    }

private:
    bool m_everyRow = false;
    QHash<ItemUrl, TrashRunController::Status> m_shown; // absent: no status
    QHash<ItemUrl, TrashRunController::Status> m_next;
};

} // namespace sprylo
