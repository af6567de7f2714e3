/*
 * Sets a page's title beside a rescan button and keeps both that button and the result banner in
 * step with the applications engine. A click asks the engine to scan. Each changed signal leads
 * back to refresh(), which reads the scanning state and the outcome afresh, so nothing about them
 * is stored here.
 */
#include "UI/Apps/AppsPageHead.h"

#include "Apps/AppsEngine.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/DesignSystem/Spacing.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

AppsPageHead::AppsPageHead(const QString& title, const QString& info, AppsEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->setSpacing(Spacing::section);
    auto* accessory = new QWidget(this);
    auto* row = new QHBoxLayout(accessory);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_spinner = new ActivitySpinner(16, accessory);
    auto* rescan = new StandardButton(QStringLiteral("Rescan"), StandardButton::ControlSize::regular, accessory);
    rescan->setSymbolName(QStringLiteral("arrow.clockwise"));
    m_rescan = rescan;
    row->addWidget(m_spinner);
    row->addWidget(m_rescan);
    m_spinner->standIn(m_rescan, QStringLiteral("Scanning"));
    connect(m_rescan, &QAbstractButton::clicked, this, [this] { m_engine.scan(); });
    m_column->addWidget(new SectionHeader(title, info, accessory, this));
    connect(&m_engine, &AppsEngine::changed, this, &AppsPageHead::refresh);
    refresh();
}

void AppsPageHead::refresh()
{
    const bool scanning = m_engine.isScanning();
    m_rescan->setVisible(!scanning);
    m_rescan->setEnabled(!scanning);
    m_spinner->setVisible(scanning);

    // The banner is built anew on each refresh, so the old one goes first and the column never
    // gathers two. Clearing the pointer matters when the engine has no outcome now.
    if (m_banner)
        m_banner->discard();
    m_banner = nullptr;
    if (const auto& outcome = m_engine.outcome()) {
        AppsEngine* engine = &m_engine;
        m_banner = new OutcomeBanner(outcome->message, outcome->isSuccess, this);
        // Dismissing clears the outcome in the engine itself; removing just the banner would let
        // the next refresh build it again.
        connect(m_banner, &OutcomeBanner::dismissed, engine, [engine] { engine->setOutcome(std::nullopt); });
        m_column->addWidget(m_banner);
    }
}

} // namespace sprylo
