#pragma once

#include <QWidget>

class QAbstractButton;

namespace sprylo {

// A list row that lights up faintly under the pointer and carries an
// "Uninstall" button, drawn at full strength at all times: a faint button
// reads as disabled to anyone not pointing at it.
class HoverRow : public QWidget {
    Q_OBJECT
public:
    explicit HoverRow(QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QAbstractButton* uninstallButton() const { return m_uninstall; }

Q_SIGNALS:
    void uninstallRequested();

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

    QAbstractButton* m_uninstall;

private:
    void setHovered(bool hovered);
    bool m_hovered = false;
};

} // namespace sprylo
