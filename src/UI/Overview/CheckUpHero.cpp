/*
 * Lays out the check-up card once and afterwards only changes what its widgets show. The
 * constructor builds the rows with placeholder text and colours, then ends in setContent(), which
 * later updates call too, so both paths leave the card in the same state. Optional values decide
 * visibility: without a memory reading the dial and its sentence are hidden, and without an impact
 * text the strip and its divider are. The static helpers turn a percentage and a level into the
 * figure shown and the words read aloud.
 */
#include "UI/Overview/CheckUpHero.h"

#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/ColorDot.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/ImpactStrip.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

// Swapping changes the wording at the normal level alone; at warning and critical the flag is
// ignored. Each base ends in a full stop, so the application's name can start a second sentence:
// normal, not swapping and topApp "Files" gives "Memory has room to spare. Files is using the
// most."
QString CheckUpHero::Memory::sentence() const
{
    QString base;
    switch (level) {
    case PressureLevel::normal:
        base = isSwapping ? QStringLiteral("Memory has room, but the system is still swapping to the disk.")
                          : QStringLiteral("Memory has room to spare.");
        break;
    case PressureLevel::warning: base = QStringLiteral("The system is working to keep up."); break;
    case PressureLevel::critical: base = QStringLiteral("The system may start closing apps to make room."); break;
    }
    if (topApp)
        return base + QLatin1Char(' ') + *topApp + QStringLiteral(" is using the most.");
    return base;
}

// Rounds to the nearest whole number, halves away from zero, so 49.5 gives "50%". The value is not
// clamped; keeping it within 0 to 100 is up to the caller.
QString CheckUpHero::dialValue(double percent)
{
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}

// Rounds the same way as dialValue(), so the spoken and the shown figure agree. The state title is
// lowered because it follows a comma.
QString CheckUpHero::dialAccessibilityValue(double percent, PressureLevel level)
{
    return QString::number(std::lround(percent)) + QStringLiteral(" percent, ") + PressureColors::stateTitle(level).toLower();
}

CheckUpHero::CheckUpHero(const Status& status, const std::optional<Memory>& memory, const QString& preview,
                         const std::optional<QString>& impact, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->setSpacing(Spacing::xxl);

    auto* top = new QHBoxLayout;
    top->setSpacing(Spacing::page);
    m_gauge = new InstrumentGauge(0, ColorRoles::of(Palette::normal), QString(), QStringLiteral("Memory pressure"), QString(), 10,
                                  true, false, InstrumentGauge::Style::dial, body);
    m_gauge->setFixedSize(168, 168);
    top->addWidget(m_gauge, 0, Qt::AlignVCenter);

    auto* side = new QVBoxLayout;
    side->setSpacing(Spacing::l);
    m_texts = new QWidget(body);
    auto* texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    texts->setSpacing(Spacing::xs);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(Spacing::s);
    m_dot = new ColorDot(ColorRoles::of(Palette::normal), 9, m_texts);
    titleRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_title = new TextLabel(QString(), Fonts::system(TextStyle::title2, QFont::DemiBold), ColorRoles::primary(), m_texts);
    m_title->setWrapping(true);
    titleRow->addWidget(m_title, 1);
    texts->addLayout(titleRow);
    m_sentence = new TextLabel(QString(), Fonts::system(TextStyle::body), ColorRoles::primary(), m_texts);
    m_sentence->setWrapping(true);
    texts->addWidget(m_sentence);
    m_preview = new TextLabel(QString(), Fonts::system(TextStyle::body), ColorRoles::secondary(), m_texts);
    m_preview->setWrapping(true);
    texts->addWidget(m_preview);
    side->addWidget(m_texts);

    m_button = new PrimaryButton(QStringLiteral("Check up this computer"), body, PrimaryButton::ControlSize::large);
    m_button->setSymbolName(QStringLiteral("stethoscope"));
    m_button->setFont(Fonts::system(TextStyle::headline, QFont::DemiBold));
    m_button->setAccessibleDescription(QStringLiteral("Lists what’s safe to do before anything changes"));
    // The click is passed on as a signal; where the check-up opens is decided by whoever listens.
    connect(m_button, &QAbstractButton::clicked, this, &CheckUpHero::checkUpRequested);
    side->addWidget(m_button, 0, Qt::AlignLeft);
    side->addStretch(1);
    top->addLayout(side, 1);
    outer->addLayout(top);

    m_divider = new Divider(0.6, body);
    outer->addWidget(m_divider);
    m_impact = new ImpactStrip(QString(), true, body);
    outer->addWidget(m_impact);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->addWidget(card(body, 22, 14));
    // Has to come last: setContent() uses the widget pointers without checking them.
    setContent(status, memory, preview, impact);
}

void CheckUpHero::setContent(const Status& status, const std::optional<Memory>& memory, const QString& preview,
                             const std::optional<QString>& impact)
{
    m_status = status;
    // The colour is held by pointer, here and in m_status, so the entry it points to must outlive
    // its use by the card.
    m_dot->setVisible(status.color != nullptr);
    if (status.color)
        m_dot->setColor(ColorRoles::of(*status.color));
    m_title->setText(status.title);

    m_gauge->setVisible(memory.has_value());
    m_sentence->setVisible(memory.has_value());
    if (memory) {
        m_gauge->setColor(ColorRoles::of(PressureColors::of(memory->level)));
        m_gauge->setValue(dialValue(memory->percent));
        m_gauge->setAccessibilityValue(dialAccessibilityValue(memory->percent, memory->level));
        // The dial takes a share of its full sweep, so 50 percent becomes 0.5.
        m_gauge->setFraction(memory->percent / 100.0);
        m_sentence->setText(memory->sentence());
    }
    m_preview->setText(preview);

    // The title, sentence and preview are joined into one accessible name for the block that holds
    // them. The sentence is left out when there is no memory reading, matching what is visible.
    QStringList spoken {status.title};
    if (memory)
        spoken << memory->sentence();
    spoken << preview;
    m_texts->setAccessibleName(spoken.join(QLatin1Char(' ')));

    m_divider->setVisible(impact.has_value());
    m_impact->setVisible(impact.has_value());
    if (impact)
        m_impact->setText(*impact);
}

} // namespace sprylo
