#pragma once

#include <QAbstractButton>

namespace sprylo {

// A borderless button that is one symbol in the secondary colour of the
// appearance it is drawn in (the primary colour while pressed).
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, double pixelSize, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    double m_size;
};

} // namespace sprylo
