#include "UI/Apps/AppSummaryTile.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

// The 36 × 36 tinted square behind the tile's symbol.
class AppSummaryTile::Icon : public QWidget {
public:
    Icon(QString symbol, ColorRole tint, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_tint(std::move(tint))
    {
        setFixedSize(36, 36);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = m_tint(Appearance::of(this));
        p.fillPath(Shapes::continuousRoundedRect(rect(), 9), withOpacity(tint, 0.14));
        const double side = Symbol::boxSide(15);
        Symbol::paint(p, QRectF(18 - side / 2, 18 - side / 2, side, side), m_symbol, tint);
    }

private:
    QString m_symbol;
    ColorRole m_tint;
};

AppSummaryTile::AppSummaryTile(const QString& symbol, ColorRole tint, const QString& title, const QString& value,
                               const QString& caption, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(tint)
    , m_selected(isSelected)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new Icon(symbol, tint, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    m_title = new TextLabel(title, Fonts::system(11), ColorRoles::secondary(), this);
    m_value = new TextLabel(value, Fonts::withTabularDigits(Fonts::system(20, QFont::DemiBold)), ColorRoles::primary(), this);
    m_caption = new TextLabel(caption, Fonts::system(11), ColorRoles::secondary(), this);
    for (TextLabel* label : {m_title, m_value, m_caption}) {
        label->setElided(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    row->addLayout(column, 1);
    setActionable(false);
    set(title, value, caption, isSelected);
}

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

void AppSummaryTile::setActionable(bool actionable)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !actionable);
    setFocusPolicy(actionable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString AppSummaryTile::title() const { return m_title->text(); }
QString AppSummaryTile::value() const { return m_value->text(); }
QString AppSummaryTile::caption() const { return m_caption->text(); }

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
    p.fillPath(Shapes::continuousRoundedRect(r, 14), Palette::surface.resolve(a));
    if (a.isHighContrast()) {
        p.setPen(QPen(withOpacity(SystemColor::primary(a), 0.45), 1.5));
        p.drawPath(Shapes::continuousRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 13.25));
    }
    if (ringOpacity() > 0) {
        p.setPen(QPen(withOpacity(m_tint(a), ringOpacity()), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shapes::continuousRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 12));
    }
}

} // namespace sprylo
