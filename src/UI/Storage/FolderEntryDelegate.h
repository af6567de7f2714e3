#pragma once

#include "UI/Components/Rows/RowDelegate.h"

#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>

namespace sprylo {

// Paints one entry of the folder explorer as a row: the file's icon, its
// title and detail line, a meter of its share of the folder, its size, the
// Show in Folder button, the accessory (a lock, the Trash button, or room for
// the spinner of a move) and a chevron on folders that open. A click on the
// row opens a folder; a click on a button does that button's work instead.
class FolderEntryDelegate : public RowDelegate {
    Q_OBJECT
public:
    explicit FolderEntryDelegate(QObject* parent = nullptr);

    struct Layout {
        QRectF background; // the row without its divider
        QRectF icon;
        QRectF title;
        QRectF detail; // empty when the row has none
        QRectF meter;
        QRectF size;
        QRectF reveal;
        QRectF accessory;
        QRectF chevron;
    };
    // Where a row's parts stand in `itemRect`.
    static Layout layout(const QRect& itemRect, const QModelIndex& index);
    static int rowHeight();
    // How far from a row's right edge a 14-point spinner stands in the accessory's place.
    static int spinnerRightInset();

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void openRequested(const QModelIndex& index);
    void revealRequested(const QModelIndex& index);
    void trashRequested(const QModelIndex& index);
    // The lock of an entry that never moves, at its place in the view's viewport.
    void lockRequested(const QModelIndex& index, const QRect& lock);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QIcon icon(const QString& path, bool isFolder) const;

    mutable QHash<QString, QIcon> m_icons;
    QPersistentModelIndex m_pressed;
};

} // namespace sprylo
