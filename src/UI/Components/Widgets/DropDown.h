#pragma once

#include <QComboBox>

namespace sprylo {

// A drop-down menu for a page that scrolls. Closed, it leaves Page Up and
// Page Down to the page, which scrolls as it does from any other control;
// the arrows still change the choice, and the open menu keeps every key.
class DropDown : public QComboBox {
    Q_OBJECT
public:
    explicit DropDown(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace sprylo
