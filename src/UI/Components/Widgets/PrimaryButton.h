#pragma once

#include <QAbstractButton>

namespace sprylo {

// The filled primary button: the accent colour in a rounded rectangle, its
// label in the colour drawn on the accent. Its size follows the control size.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class ControlSize { mini, small, regular, large, extraLarge };

    struct Metrics {
        double fontSize;
        double verticalPadding;
        double horizontalPadding;
        double cornerRadius;
    };
    static Metrics metrics(ControlSize size);

    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr, ControlSize size = ControlSize::regular);

    // A symbol drawn before the label; empty for none.
    void setSymbolName(const QString& name);
    QString symbolName() const { return m_symbol; }
    // The opacity the whole button is drawn at: 0.4 disabled, 0.8 pressed, else 1.
    double drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ControlSize m_size;
    QString m_symbol;
};

} // namespace sprylo
