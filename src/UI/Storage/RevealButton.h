#pragma once

#include "UI/Components/Widgets/HoverButton.h"

#include <QStringList>

namespace sprylo {

// The small magnifying-glass button that shows files selected in the file
// manager. A row's own button is drawn only while the row is hovered or the
// button has keyboard focus; a standalone one is always drawn.
class RevealButton : public HoverButton {
    Q_OBJECT
public:
    RevealButton(const QStringList& paths, const QString& accessibleLabel, const QString& toolTip, QWidget* parent = nullptr);

    QStringList paths() const { return m_paths; }

    // Drawn only while the row that holds it is hovered (or it has focus).
    void setShownOnRowHover(bool onRowHover);
    void setRowHovered(bool hovered);
    // Whether it is drawn now.
    bool isShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QStringList m_paths;
    bool m_onRowHover = false;
    bool m_rowHovered = false;
};

} // namespace sprylo
