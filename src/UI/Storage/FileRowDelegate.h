#pragma once

#include "UI/Components/Rows/RowDelegate.h"

#include <QHash>
#include <QIcon>

namespace sprylo {

class SelectionLink;

// Paints the file lists of the large-files card: a large file's row (its
// tick box, icon, name over its folder, the reveal button while hovered or
// current, when it was last used and its size), and the exact copies' rows
// (the copy to keep with its icon, name, folder, why it is kept where it is
// not the one used last, size and reveal button; each
// extra copy inset under it with its tick box, name, folder and reveal
// button). The box shows the row's TrashStatusRole. Clicks on
// the parts ask the owner through the signals.
class FileRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum class Kind { largeFile, duplicates };

    struct Layout {
        QRectF row; // the hover and focus shape
        QRectF box;
        QRectF icon;
        QRectF name;
        QRectF detail; // the folder, "Keep · in …" or "in …"
        QRectF reveal;
        QRectF lastUsed;
        QRectF size;
        QRectF note; // why a copy is kept where it is not the one used last, said whole
    };

    FileRowDelegate(Kind kind, SelectionLink& link, QObject* parent = nullptr);

    Layout layout(const QModelIndex& index, const QRect& rect) const;
    int rowHeight(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void tickRequested(const QModelIndex& index);
    void revealRequested(const QModelIndex& index);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QIcon iconFor(const QString& path) const;

    Kind m_kind;
    SelectionLink& m_link;
    int m_spinnerStep = 0;
    mutable QHash<QString, QIcon> m_icons;
};

} // namespace sprylo
