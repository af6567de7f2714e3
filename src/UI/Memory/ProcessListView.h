#pragma once

#include "Core/ProcessGroup.h"
#include "Services/ProcessTerminator.h"
#include "SpryloNow/ProcessNote.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace sprylo {

class ProcessListModel;
class ProcessRowDelegate;
class RowListView;
class RunningApps;
class SectionLabel;
class TextLabel;

// The applications and process groups holding the most memory, largest first,
// with a polite quit behind each row: a model of the rows shown through a
// list view whose delegate paints them. The only thing it does to the computer
// is quitting a group, after the user confirms; a failed quit is told under
// the list until the next quit finishes.
class ProcessListView : public QWidget {
    Q_OBJECT
public:
    // What the list reads and acts through: the desktop; tests give their own.
    struct Sources {
        ProcessTerminator::Sources terminator;
        // The desktop entry of the running application whose main process is `pid`.
        std::function<std::optional<QString>(int32_t pid)> applicationLocation;
        // Shows a file in the file manager.
        std::function<void(const QString& path)> reveal;

        // Over the desktop's running applications; without them no process
        // is taken for an application.
        static Sources system(RunningApps* runningApps);
    };

    ProcessListView(const QList<ProcessGroup>& groups, int limit, double rowSpacing, const QString& title, bool showsHelperCount,
                    double titleIndent, const QHash<int32_t, ProcessNote>& notes, Sources sources, QWidget* parent = nullptr);

    void setGroups(const QList<ProcessGroup>& groups);
    void setNotes(const QHash<int32_t, ProcessNote>& notes);
    // Whether the processes have been sampled: until then an empty list is
    // still being read; afterwards nothing runs that is large enough to list.
    void setSampled(bool sampled);
    // Keeps the room of its full list from the start: the line an empty
    // list shows stands in the rows' place, so a window sized to the list
    // (the tray popover) keeps its height as the rows come in.
    void reserveRows();
    // The line an empty list shows.
    static QString emptyText(bool sampled);
    // The quit flow of one row: asks, quits politely, keeps the failure's message.
    // The group is a copy: the rows may change while the question is shown.
    void quit(ProcessGroup group);

    ProcessListModel* model() const { return m_model; }
    RowListView* listView() const { return m_list; }
    int rowCount() const;
    // The row's context menu: "Quit …" unless it may not be quit, then
    // "Show in Folder" when the application's location is known. The caller
    // owns it.
    QMenu* makeContextMenu(int row, QWidget* parent = nullptr);
    // Whether a row shows its hover (pointer over it, or the keyboard's row).
    bool isHighlighted(int row) const;
    // The quit button's colour on a row now.
    QColor quitColor(int row) const;
    // The quit button of a row, in the list's viewport.
    QRect quitButtonRect(int row) const;
    SectionLabel* titleLabel() const { return m_title; }
    TextLabel* readingLabel() const { return m_reading; }
    std::optional<QString> errorMessage() const { return m_error; }
    QWidget* errorLine() const { return m_errorLine; }
    const Sources& sources() const { return m_sources; }

    // Run and managed by the system: never offered to quit.
    static bool isPartOfSystem(const ProcessGroup& group);
    // Offered to quit: neither the system's nor another person's.
    static bool canQuit(const ProcessGroup& group);
    // Whose the row is when it is not the user's to quit: "Part of the
    // system", or "Another user’s (name)". Absent for the user's own.
    static std::optional<QString> notTheUsers(const ProcessGroup& group);
    // Texts of a row.
    static std::optional<QString> processCount(const ProcessGroup& group);
    static std::optional<QString> systemExplanation(const ProcessGroup& group);
    static std::optional<QString> subtitle(const ProcessGroup& group, bool showsHelperCount);
    static QString accessibilityText(const ProcessGroup& group, const std::optional<ProcessNote>& note, bool showsHelperCount);
    static std::optional<QString> rowToolTip(const ProcessGroup& group, bool showsHelperCount);
    // A row's size against the first shown row (never divided by less than 1 byte).
    static double share(uint64_t bytes, uint64_t firstBytes);
    // The meter's bar in a track of the given width: the share clamped to
    // 0–1, never narrower than 3 points.
    static double meterBarWidth(double share, double trackWidth);

private:
    void setError(const std::optional<QString>& message);
    // The list's element offers assistive tools the quit of the keyboard's row.
    void followAccessibleQuit();

    bool m_sampled = false;
    int m_limit;
    Sources m_sources;
    std::optional<QString> m_error;
    SectionLabel* m_title;
    TextLabel* m_reading;
    ProcessListModel* m_model;
    ProcessRowDelegate* m_delegate;
    RowListView* m_list;
    QWidget* m_errorLine;
    TextLabel* m_errorText;
    QString m_accessibleQuit; // the action offered now, if any
};

} // namespace sprylo
