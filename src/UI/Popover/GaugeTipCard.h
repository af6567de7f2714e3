#pragma once

#include "Core/PressureLevel.h"
#include "UI/DesignSystem/Appearance.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <utility>

class QAbstractButton;

namespace sprylo {

class PrimaryButton;

// The one-time tip at the top of the popover after onboarding: the tray
// gauge at three levels, two sentences on what it is, "Got it" and a close
// button, both of which dismiss it.
class GaugeTipCard : public QWidget {
    Q_OBJECT
public:
    // The gauges it shows, left to right: a level and its load percent.
    static QList<std::pair<PressureLevel, double>> gauges();

    using GaugeImage = std::function<QImage(PressureLevel level, double loadPercent, Appearance appearance)>;
    explicit GaugeTipCard(GaugeImage gaugeImage, QWidget* parent = nullptr);

    PrimaryButton* gotItButton() const { return m_gotIt; }
    QAbstractButton* closeButton() const { return m_close; }
    // The gauge images as drawn in the card's appearance.
    QList<QImage> gaugeImages() const;

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GaugeImage m_gaugeImage;
    QList<QWidget*> m_gauges;
    PrimaryButton* m_gotIt;
    QAbstractButton* m_close;
};

} // namespace sprylo
