/*
 * Lays out a symbol, an optional title and a wrapping text in one row. The constructor and later
 * callers both go through setText, which keeps the visible text and the strip's accessible name in
 * step. The name includes the title's words even when no title is shown.
 */
#include "UI/Components/Widgets/ImpactStrip.h"

#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>

namespace sprylo {

namespace {
constexpr double fontSize = TextStyle::callout;
}

ImpactStrip::ImpactStrip(const QString& text, bool showsTitle, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::xs);
    // The symbol and the title keep to the first line while the text wraps under itself.
    auto* symbol = new SymbolView(QStringLiteral("chart.line.uptrend.xyaxis"), fontSize, ColorRoles::of(Palette::normal), this);
    symbol->setAccessibleName(QString());
    row->addWidget(symbol, 0, Qt::AlignTop);
    if (showsTitle) {
        m_title = new TextLabel(QStringLiteral("Sprylo so far"), Fonts::system(fontSize, QFont::DemiBold), ColorRoles::primary(),
                                this);
        row->addWidget(m_title, 0, Qt::AlignTop);
    }
    m_text = new TextLabel(QString(), Fonts::system(fontSize), ColorRoles::secondary(), this);
    m_text->setWrapping(true);
    // Stretch 1 gives the text all width the symbol and title leave, which is the width it wraps
    // to.
    row->addWidget(m_text, 1, Qt::AlignTop);
    // Must come last: setText writes through m_text, which is created empty above.
    setText(text);
}

void ImpactStrip::setText(const QString& text)
{
    m_text->setText(text);
    setAccessibleName(QStringLiteral("Sprylo so far: ") + text);
}

QString ImpactStrip::text() const
{
    return m_text->text();
}

} // namespace sprylo
