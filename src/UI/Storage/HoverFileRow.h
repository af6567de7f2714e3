#pragma once

#include <QWidget>

namespace sprylo {

class RevealButton;

// A row of a file list that lights up faintly while the pointer is over it
// and shows its reveal button only then.
class HoverFileRow : public QWidget {
    Q_OBJECT
public:
    explicit HoverFileRow(QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }

protected:
    // The row's own reveal button, drawn only while the row is hovered.
    void setRevealButton(RevealButton* button);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setHovering(bool hovering);

    RevealButton* m_reveal = nullptr;
    bool m_hovering = false;
};

} // namespace sprylo
