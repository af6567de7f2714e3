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
class QVBoxLayout;

namespace sprylo {

class MeterBar;

class AppIconView;
class HoverButton;
class SectionLabel;
class TextLabel;

// One row of the process list: icon, name with its note or subtitle, a meter
// of its size against the largest row, the size, and a quit button that shows
// while the pointer is over the row.
class ProcessRow : public QWidget {
    Q_OBJECT
public:
    ProcessRow(const ProcessGroup& group, double share, bool showsHelperCount, const std::optional<ProcessNote>& note,
               QWidget* parent = nullptr);

    void setContent(const ProcessGroup& group, double share, const std::optional<ProcessNote>& note);

    const ProcessGroup& group() const { return m_group; }
    double share() const { return m_share; }
    // Run and managed by the system: never offered to quit.
    bool isPartOfSystem() const;
    bool isHighlighted() const;

    AppIconView* icon() const { return m_icon; }
    TextLabel* nameLabel() const { return m_name; }
    // The note or the subtitle; hidden when the row has neither.
    TextLabel* subtitleLabel() const { return m_subtitle; }
    MeterBar* meter() const { return m_meter; }
    TextLabel* sizeLabel() const { return m_size; }
    HoverButton* quitButton() const { return m_quit; }
    // The quit button's colour now: the critical colour while the row is
    // hovered or the button focused, else clear.
    QColor quitColor() const;

    // The row's context menu: "Quit …" unless it is part of the system, then
    // "Show in Folder" when the application's location is known.
    QMenu* makeContextMenu(const std::optional<QString>& applicationLocation);

Q_SIGNALS:
    void quitRequested(const sprylo::ProcessGroup& group);
    void revealRequested(const QString& path);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ProcessListView;
    void refresh();

    ProcessGroup m_group;
    QString m_accessibleQuit; // the row's accessible quit action, if any
    double m_share;
    bool m_showsHelperCount;
    std::optional<ProcessNote> m_note;
    bool m_hovering = false;
    AppIconView* m_icon;
    TextLabel* m_name;
    TextLabel* m_subtitle;
    MeterBar* m_meter;
    TextLabel* m_size;
    HoverButton* m_quit;
};

// The applications and process groups holding the most memory, largest first,
// with a polite quit behind each row. The only thing it does to the computer
// is quitting a group, after the user confirms; a failed quit is told under
// the list until the next quit finishes.
class ProcessListView : public QWidget {
    Q_OBJECT
public:
    // What the list needs of the desktop; tests replace it.
    struct Services {
        ProcessTerminator::Services terminator;
        // The desktop entry of the running application whose main process is `pid`.
        std::function<std::optional<QString>(int32_t pid)> applicationLocation;
        // Shows a file in the file manager.
        std::function<void(const QString& path)> reveal;

        static Services system();
    };

    ProcessListView(const QList<ProcessGroup>& groups, int limit, double rowSpacing, const QString& title,
                    bool showsHelperCount, double titleIndent, const QHash<int32_t, ProcessNote>& notes,
                    Services services = Services::system(), QWidget* parent = nullptr);

    void setGroups(const QList<ProcessGroup>& groups);
    void setNotes(const QHash<int32_t, ProcessNote>& notes);
    // Whether the processes have been sampled: until then an empty list is
    // still being read; afterwards nothing runs that is large enough to list.
    void setSampled(bool sampled);
    // The line an empty list shows.
    static QString emptyText(bool sampled);
    // The quit flow of one row: asks, quits politely, keeps the failure's message.
    void quit(const ProcessGroup& group);

    QList<ProcessRow*> rows() const { return m_rows; }
    SectionLabel* titleLabel() const { return m_title; }
    TextLabel* readingLabel() const { return m_reading; }
    std::optional<QString> errorMessage() const { return m_error; }
    QWidget* errorLine() const { return m_errorLine; }
    const Services& services() const { return m_services; }

    // Texts of a row.
    static std::optional<QString> processCount(const ProcessGroup& group);
    static std::optional<QString> systemExplanation(const ProcessGroup& group);
    static std::optional<QString> subtitle(const ProcessGroup& group, bool showsHelperCount);
    static QString accessibilityText(const ProcessGroup& group, const std::optional<ProcessNote>& note,
                                     bool showsHelperCount);
    static std::optional<QString> rowToolTip(const ProcessGroup& group, bool showsHelperCount);
    // A row's size against the first shown row (never divided by less than 1 byte).
    static double share(uint64_t bytes, uint64_t firstBytes);
    // The meter's bar in a track of the given width: the share clamped to
    // 0–1, never narrower than 3 points.
    static double meterBarWidth(double share, double trackWidth);

private:
    void rebuild();
    void setError(const std::optional<QString>& message);

    QList<ProcessGroup> m_groups;
    int m_limit;
    bool m_showsHelperCount;
    bool m_sampled = false;
    QHash<int32_t, ProcessNote> m_notes;
    Services m_services;
    std::optional<QString> m_error;
    SectionLabel* m_title;
    TextLabel* m_reading;
    QVBoxLayout* m_rowColumn;
    QList<ProcessRow*> m_rows;
    QWidget* m_errorLine;
    TextLabel* m_errorText;
};

} // namespace sprylo
