#pragma once

#include "Core/PressureLevel.h"
#include "UI/DesignSystem/Palette.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace sprylo {

class ColorDot;
class Divider;
class ImpactStrip;
class InstrumentGauge;
class PrimaryButton;
class TextLabel;

// The first card of the home page: the memory-pressure dial, one status
// title with its colour dot, a sentence about memory, what a check-up would
// offer, the button that opens the check-up and, once Sprylo has done
// anything, what it has done so far. It computes nothing about the computer:
// the home page hands it every value.
class CheckUpHero : public QWidget {
    Q_OBJECT
public:
    struct Status {
        QString title;
        const PaletteColor* color = nullptr; // none: no dot
        bool operator==(const Status&) const = default;
    };

    struct Memory {
        double percent = 0; // memory pressure, 0 to 100
        PressureLevel level = PressureLevel::normal;
        std::optional<QString> topApp; // the application using the most memory
        bool isSwapping = false;       // memory is moving to or from swap right now
        bool operator==(const Memory&) const = default;

        QString sentence() const;
    };

    // The dial's figure ("50%") and how it is read aloud ("50 percent, running smoothly").
    static QString dialValue(double percent);
    static QString dialAccessibilityValue(double percent, PressureLevel level);

    CheckUpHero(const Status& status, const std::optional<Memory>& memory, const QString& preview,
                const std::optional<QString>& impact, QWidget* parent = nullptr);

    void setContent(const Status& status, const std::optional<Memory>& memory, const QString& preview,
                    const std::optional<QString>& impact);

    const Status& status() const { return m_status; }
    InstrumentGauge* gauge() const { return m_gauge; }
    ColorDot* dot() const { return m_dot; }
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* sentenceLabel() const { return m_sentence; }
    PrimaryButton* checkUpButton() const { return m_button; }
    ImpactStrip* impactStrip() const { return m_impact; }

Q_SIGNALS:
    void checkUpRequested();

private:
    Status m_status;
    InstrumentGauge* m_gauge;
    ColorDot* m_dot;
    TextLabel* m_title;
    TextLabel* m_sentence;
    TextLabel* m_preview;
    QWidget* m_texts;
    PrimaryButton* m_button;
    Divider* m_divider;
    ImpactStrip* m_impact;
};

} // namespace sprylo
