#pragma once

#include "Core/PressureLevel.h"
#include "SpryloNow/SpryloNowReason.h"

#include <QWidget>

namespace sprylo {

class Card;
class PrimaryButton;
class TextLabel;

// The invitation to the one-click fix that pages show under memory
// pressure: a bolt tile in the level's colour, the reason's title and
// detail, and a button that asks to open the fix.
class SpryloNowCard : public QWidget {
    Q_OBJECT
public:
    SpryloNowCard(const SpryloNowReason& reason, PressureLevel level, QWidget* parent = nullptr);

    void setReason(const SpryloNowReason& reason);
    void setLevel(PressureLevel level);
    const SpryloNowReason& reason() const { return m_reason; }
    PressureLevel level() const { return m_level; }

    PrimaryButton* button() const { return m_button; }

Q_SIGNALS:
    void openRequested();

private:
    SpryloNowReason m_reason;
    PressureLevel m_level;
    QWidget* m_tile;
    TextLabel* m_title;
    TextLabel* m_detail;
    PrimaryButton* m_button;
};

} // namespace sprylo
