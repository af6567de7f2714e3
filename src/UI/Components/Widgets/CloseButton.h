#pragma once

#include <QAbstractButton>

namespace sprylo {

// The small "xmark" that closes or dismisses something: the symbol in the
// secondary colour (fainter while pressed), its whole square frame a hit
// area, named by its title for the tooltip and accessibility.
class CloseButton : public QAbstractButton {
    Q_OBJECT
public:
    CloseButton(const QString& title, int frameSide, double symbolSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_symbolSize;
};

} // namespace sprylo
