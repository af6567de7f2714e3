#pragma once

#include <QStyledItemDelegate>

#include <optional>

namespace sprylo {

// What the painted rows do alike, beneath each row's own drawing: the width
// a row spans, and turning the view's mouse and tooltip events into
// questions about the row's parts. A subclass lays its row out, answers
// which part was clicked and what the part under the pointer explains, and
// never sees the events themselves.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowDelegate(QObject* parent = nullptr);

    // Passes left-button presses and releases to clicked; anything else goes
    // on to the view untouched.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) final;
    // Shows the text toolTipAt gives for the part under the pointer, for as
    // long as the pointer stays on that part; hides any tooltip over a part
    // without one.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) final;

protected:
    struct Click {
        QPointF at; // in the view's viewport, like the option's rect
        QPoint globalPosition;
        bool release = false; // a press otherwise
    };
    // A left-button press or release on a row. True takes the event: the
    // view then neither selects the row nor starts a drag from it. The usual
    // part takes both its press and its release and acts on the release.
    virtual bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index);

    struct ToolTip {
        QString text; // empty: over no part that explains itself
        QRectF region;
    };
    // The tooltip for the pointer at `at`; none leaves the event to the
    // standard delegate (the model's own tooltip role).
    virtual std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // The width of a row with fixed parts: the item's own, or `fallback`
    // before the view has laid it out.
    static int itemWidth(const QStyleOptionViewItem& option, int fallback = 400);
    // The width of a row whose height follows its width: the view's viewport
    // (which the item will span) once it has one.
    static int viewWidth(const QStyleOptionViewItem& option);
};

} // namespace sprylo
