#pragma once

#include <QWidget>

namespace sprylo {

// The 1-pixel line between the rows of a card, in the separator colour at half strength.
class RowDivider : public QWidget {
    Q_OBJECT
public:
    explicit RowDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace sprylo
