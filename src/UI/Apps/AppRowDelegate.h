#pragma once

#include "UI/Components/Rows/RowDelegate.h"
#include "UI/Components/Widgets/AppIconView.h"

#include <optional>

namespace sprylo {

class Appearance;

// Paints an installed application's row: its icon, name (with its version
// on the Apps page), when it was last opened, its size with its data and an
// "Uninstall" button drawn at full strength whether or not the pointer is
// over the row. The Storage section's list adds a meter of the app's share
// and warns in the last-opened line of an app not opened in 3 months.
// Rows after the first carry a divider; a click on the button asks the
// owner to uninstall.
class AppRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum class Style { apps, storage };

    struct Layout {
        QRectF row;
        QRectF icon;
        QRectF name;
        QRectF version;
        QRectF lastOpened;
        QRectF meter;
        QRectF total;
        QRectF data;
        QRectF uninstall;
    };

    explicit AppRowDelegate(Style style, QObject* parent = nullptr);

    Style style() const { return m_style; }
    static Layout layout(Style style, const QModelIndex& index, const QRect& itemRect);
    static int rowHeight(Style style);
    // Where a row's divider starts, from the row's leading edge.
    static double dividerIndent(Style style);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void uninstallRequested(const QModelIndex& index);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;

private:
    Style m_style;
    AppIconCache m_icons;
};

// The small "Uninstall" button as rows paint it, shared by the app lists.
namespace UninstallButton {
QSizeF size(const QString& text);
void paint(QPainter& painter, const QRectF& rect, const QString& text, bool hovered, const Appearance& appearance);
} // namespace UninstallButton

} // namespace sprylo
