#pragma once

#include "CheckUp/CheckUpEngine.h"
#include "UI/CheckUp/GroupTickBox.h"
#include "UI/Components/Widgets/TextLabel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class AlertPresenter;
class CheckUpGroupCard;
class CheckUpRow;
class TextLabel;

// The review of a check-up's plan: collapsible groups of tickable rows (the
// caches by what clearing them costs, the idle applications, the
// updaters), a select-all row, and a footer with the button that starts
// the check-up. Every tick lives in the engine's selection; the view only
// reads and writes it. With nothing to offer it shows an empty state and
// "Done".
class CheckUpReviewView : public QWidget {
    Q_OBJECT
public:
    // A group: the caches of one cost, the applications or the updaters.
    struct GroupKind {
        enum class Kind { caches, apps, updaters };
        Kind kind = Kind::caches;
        CleanupCost::Kind cost = CleanupCost::Kind::notNeeded; // caches only
        bool operator==(const GroupKind& other) const
        {
            return kind == other.kind && (kind != Kind::caches || cost == other.cost);
        }
    };

    explicit CheckUpReviewView(CheckUpEngine& engine, QWidget* parent = nullptr);

    // What "Select all" ticks: every cache, the suggested applications
    // (busy or not) and the updaters that bring no security fixes.
    static CheckUpSelection tickable(const CheckUpPlan& plan);
    // The sentence under the start button.
    static QString caption(const CheckUpEngine& engine);
    static QString groupTitle(const GroupKind& kind);

    // Starts the check-up: asks about ticked applications that look busy
    // first; declined, they are unticked and nothing starts.
    void start();

    // The one button Return presses: the start button, or "Done" when there
    // is nothing to do.
    QAbstractButton* defaultButton() const;

    // For tests and previews.
    QList<CheckUpGroupCard*> groups() const { return m_groups; }
    CheckUpGroupCard* group(const GroupKind& kind) const;
    GroupTickBox* selectAllBox() const { return m_selectAll; }
    QWidget* selectAllRow() const { return m_selectAllRow; }
    TextLabel* selectAllHint() const { return m_hint; }
    QAbstractButton* startButton() const { return m_start; }
    TextLabel* captionLabel() const { return m_caption; }
    bool isEmptyState() const { return m_start == nullptr; }

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each row's tick: reads and writes the selection.
    struct RowTick {
        CheckUpRow* row;
        std::function<bool()> read;
        std::function<void(bool)> write;
    };
    struct GroupTick {
        CheckUpGroupCard* card;
        std::function<GroupTickState()> state;
        std::function<void()> toggle;
    };

    // Builds the page in its steps, from the top.
    void build();
    void addHeader(QVBoxLayout* column);
    void addEmptyState(QVBoxLayout* column);
    void addSelectAllRow(QVBoxLayout* column);
    void addCacheGroups(QVBoxLayout* column, const CheckUpPlan& plan);
    void addAppsGroup(QVBoxLayout* column, const CheckUpPlan& plan);
    void addUpdatersGroup(QVBoxLayout* column, const CheckUpPlan& plan);
    void addGroup(QVBoxLayout* column, CheckUpGroupCard* card, const GroupKind& kind);
    void connectTicks();
    void addFooter(QVBoxLayout* column);
    QAbstractButton* largeButton(const QString& title);
    // A row's tick is on while all its items are in that part of the
    // selection; a group's counts its tickable items there.
    template <class T> RowTick rowTick(CheckUpRow* row, const QSet<T>& items, QSet<T> CheckUpSelection::*part);
    template <class T> GroupTick groupTick(CheckUpGroupCard* card, const QSet<T>& tickable, QSet<T> CheckUpSelection::*part);
    // A cache's row and a cache group read the engine's counts of ticked
    // items and write whole caches: a tick costs the caches it changes.
    RowTick cacheRowTick(CheckUpRow* row, qsizetype index);
    GroupTick cacheGroupTick(CheckUpGroupCard* card, const QList<qsizetype>& indices);
    GroupTickState cacheTicks(const CheckUpPlan& plan, const QList<qsizetype>& indices) const;
    static QList<qsizetype> allCaches(const CheckUpPlan& plan);

    void refresh();
    void toggleAll();
    void setSelection(const CheckUpSelection& selection);

    CheckUpEngine& m_engine;
    QList<CheckUpGroupCard*> m_groups;
    QList<GroupKind> m_groupKinds;
    QPointer<GroupTickBox> m_selectAll;
    QPointer<QWidget> m_selectAllRow;
    QPointer<TextLabel> m_selectAllLabel;
    QPointer<TextLabel> m_hint;
    QPointer<QAbstractButton> m_start;
    QPointer<TextLabel> m_caption;
    QPointer<QAbstractButton> m_notNow;
    QPointer<QAbstractButton> m_done;
    QList<RowTick> m_rowTicks;
    QList<GroupTick> m_groupTicks;
};

// One collapsible group of the review: its tick box, title with an
// explanation, total, and the rows, which scroll from 7 rows on.
class CheckUpGroupCard : public QWidget {
    Q_OBJECT
public:
    CheckUpGroupCard(const QString& title, const QString& info, const QString& total, int count, QWidget* parent = nullptr);

    void addRow(QWidget* row, bool last);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    GroupTickBox* box() const { return m_box; }
    QAbstractButton* disclosure() const { return m_disclosure; }
    bool scrolls() const { return m_scrolls; }
    QString title() const { return m_title; }
    QString total() const { return m_total; }

Q_SIGNALS:
    void toggleAllRequested();

private:
    void refreshDisclosure();

    QString m_title;
    QString m_total;
    int m_count;
    bool m_expanded = false;
    bool m_scrolls;
    GroupTickBox* m_box;
    QAbstractButton* m_disclosure;
    QWidget* m_area;
    QWidget* m_rows;
};

// One tickable row: a tick box, an icon, a name and a line under it, and a
// size; a click anywhere on it flips its tick.
class CheckUpRow : public QWidget {
    Q_OBJECT
public:
    CheckUpRow(const QString& boxLabel, QWidget* icon, const QString& name, QWidget* subtitle, const std::optional<QString>& size,
               QWidget* parent = nullptr);

    void setTicked(bool ticked);
    GroupTickBox* box() const { return m_box; }
    QString name() const { return m_name; }

Q_SIGNALS:
    void toggled();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    GroupTickBox* m_box;
    QString m_name;
};

} // namespace sprylo
