/*
 * A card-shaped button that shows a symbol beside a title, a figure and a caption, with a tinted
 * ring while selected. The constructor builds the labels and then passes through the same setter
 * that later updates use, so texts, selection and accessibility stay together. It starts out
 * inert: an owner who wants clicks must make it actionable.
 */
#include "UI/Apps/AppSummaryTile.h"

#include "UI/Apps/SymbolTile.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

AppSummaryTile::AppSummaryTile(const QString& symbol, ColorRole tint, const QString& title, const QString& value,
                               const QString& caption, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(tint)
    , m_selected(isSelected)
{
    // As tall as its lines at the width it gets; tiles side by side share one height.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    row->setSpacing(Spacing::l);
    // The symbol's background is its own tint at 14%, worked out for each appearance so it follows
    // light and dark.
    const ColorRole fill = [tint](Appearance a) { return withOpacity(tint(a), 0.14); };
    row->addWidget(new SymbolTile(symbol, 36, 9, 15, tint, fill, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(Spacing::hairline);
    m_title = new TextLabel(title, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    m_value = new TextLabel(value, Fonts::withTabularDigits(Fonts::system(TextStyle::title2, QFont::DemiBold)),
                            ColorRoles::primary(), this);
    m_caption = new TextLabel(caption, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    // Short of room the title and the caption wrap rather than end in "…";
    // the figure keeps to one line.
    m_title->setWrapping(true);
    m_caption->setWrapping(true);
    column->addStretch(1);
    for (TextLabel* label : {m_title, m_value, m_caption}) {
        // The labels let the pointer through, so a click on the text lands on the button itself.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    setActionable(false);
    set(title, value, caption, isSelected);
}

// Replaces the texts and the selection in one go; symbol and tint stay as constructed. The
// accessible name is rebuilt here because the labels' texts don't reach the button's own name.
void AppSummaryTile::set(const QString& title, const QString& value, const QString& caption, bool isSelected)
{
    m_title->setText(title);
    m_value->setText(value);
    m_caption->setText(caption);
    m_selected = isSelected;
    setAccessibleName(title + QStringLiteral(", ") + value + QStringLiteral(", ") + caption);
    setAccessibleDescription(isSelected ? QStringLiteral("Selected") : QString());
    update();
}

// Pointer, focus and cursor change together. Without the focus policy, an inert tile could still
// be reached with Tab and pressed from the keyboard.
void AppSummaryTile::setActionable(bool actionable)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !actionable);
    setFocusPolicy(actionable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString AppSummaryTile::title() const
{
    return m_title->text();
}
QString AppSummaryTile::value() const
{
    return m_value->text();
}
QString AppSummaryTile::caption() const
{
    return m_caption->text();
}

QSize AppSummaryTile::sizeHint() const
{
    return layout()->sizeHint();
}

QSize AppSummaryTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void AppSummaryTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const QRectF r = rect();
    p.setOpacity(isEnabled() ? 1.0 : 0.55);
    Card::paintSurface(p, r, 14, a);
    if (ringOpacity() > 0) {
        // The inset of 0.75 is half the 1.5 stroke, which keeps the whole ring inside the widget.
        p.setPen(QPen(withOpacity(m_tint(a), ringOpacity()), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shapes::continuousRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 12));
    }
}

} // namespace sprylo
