#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QElapsedTimer>
#include <QList>
#include <QRectF>
#include <QTimer>
#include <QWidget>

namespace sprylo {

// The round dial that shows one reading as a needle over a 240° arc, open at
// the bottom, with the reading written under the hub. It computes nothing
// about the reading: the caller passes the fraction, the colour and the texts.
class InstrumentGauge : public QWidget {
    Q_OBJECT
public:
    enum class Style { dial, compact };

    InstrumentGauge(double fraction, ColorRole color, const QString& value, const QString& caption,
                    const QString& accessibilityValue, double lineWidth, bool animatesOwnMotion, bool pulse, Style style,
                    QWidget* parent = nullptr);

    void setFraction(double fraction);
    void setColor(ColorRole color);
    void setValue(const QString& value);
    void setAccessibilityValue(const QString& value);
    // Every change of the value plays the tip glow once.
    void setPulse(bool pulse);

    double fraction() const { return m_fraction; }
    QString value() const { return m_value; }
    QString caption() const { return m_caption; }
    Style style() const { return m_style; }
    // The fraction drawn now: the animated one with own motion, else the clamped fraction.
    double displayedFraction() const;
    bool isSettling() const { return m_springTimer.isActive(); }

    // Angles in degrees from 3 o'clock, growing clockwise on screen.
    static double angle(double fraction) { return 150.0 + 240.0 * fraction; }

    struct Tick {
        double angle;
        bool major;
        double width;
        double length;
        double centreDistance; // from the dial's centre to the tick's centre
    };
    struct Geometry {
        double side = 0;
        QRectF square;
        QPointF centre;
        double radius = 0; // of the arc's centre line
        double needleAngle = 0;
        double needleLength = 0;
        double needleWidth = 0;
        double hubDiameter = 0;
        double dotDiameter = 0;
        double gradientEndAngle = 0;
        QPointF tipCentre;
        QList<Tick> ticks;          // dial only
        double valueFontSize = 0;   // dial only
        double captionFontSize = 0; // dial only
        double readoutTop = 0;      // dial only
    };
    // Where everything goes in a space of this size, for the displayed fraction t.
    static Geometry geometry(QSizeF space, double lineWidth, Style style, double t);

    // The tip glow's scale and opacity at a time since a pulse began.
    struct TipState {
        double scale = 1;
        double opacity = 0;
    };
    static TipState tipAt(double seconds, bool reduceMotion);
    TipState tipState() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    void settle(double to);
    void stepSpring();
    bool reduceMotion() const;

    double m_fraction;
    ColorRole m_color;
    QString m_value;
    QString m_caption;
    QString m_accessibilityValue;
    double m_lineWidth;
    bool m_animatesOwnMotion;
    bool m_pulse;
    Style m_style;

    // Own motion: a damped spring from where the needle is to the target.
    double m_displayed = 0;
    double m_target = 0;
    double m_springFrom = 0;
    double m_springVelocity = 0;
    bool m_appeared = false;
    QElapsedTimer m_springClock;
    QTimer m_springTimer;

    QElapsedTimer m_pulseClock;
    QTimer m_pulseTimer;
};

} // namespace sprylo
