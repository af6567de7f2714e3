/*
 * Draws a card with a coloured bolt tile, a title, a detail line and a button whose click is
 * passed on as openRequested(). The constructor builds the widgets once; setReason() and
 * setLevel() then change them in place, so the card need not be rebuilt when the pressure changes.
 * The two setters are independent: one replaces the texts, the other the colour of the tile.
 */
#include "UI/SpryloNow/SpryloNowCard.h"

#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

const PaletteColor& stateColor(PressureLevel level)
{
    switch (level) {
    case PressureLevel::normal: return Palette::normal;
    case PressureLevel::warning: return Palette::warning;
    case PressureLevel::critical: return Palette::critical;
    }
    // Reached only for a value outside the three levels, which is then coloured as normal.
    return Palette::normal;
}

// The bolt on a rounded tile in the level's state colour.
class BoltTile : public QWidget {
public:
    explicit BoltTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
    }
    // Read on each paint. Changing it does not repaint by itself, so whoever sets it must also
    // call update().
    PressureLevel level = PressureLevel::normal;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up for this widget at paint time and not stored, so a repaint is
        // enough to pick up a new one.
        p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 9), stateColor(level).in(this));
        const double side = Symbol::boxSide(16);
        // Half of the space left over goes on each side: with a box side of 20, the symbol would
        // start at (36 - 20) / 2 = 8 in both directions.
        Symbol::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), QStringLiteral("bolt.fill"), Qt::white);
    }
};

} // namespace

SpryloNowCard::SpryloNowCard(const SpryloNowReason& reason, PressureLevel level, QWidget* parent)
    : QWidget(parent)
    , m_reason(reason)
    , m_level(level)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(Spacing::xl);
    auto* tile = new BoltTile(row);
    tile->level = level;
    // Held as a plain QWidget because the tile's type is local to this source file and cannot be
    // named in the class declaration.
    m_tile = tile;
    layout->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(Spacing::xxxs);
    m_title = new TextLabel(reason.title, Fonts::system(TextStyle::headline, QFont::DemiBold), ColorRoles::primary(), row);
    m_title->setWrapping(true);
    m_detail = new TextLabel(reason.detail, Fonts::system(TextStyle::callout), ColorRoles::secondary(), row);
    m_detail->setWrapping(true);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    layout->addLayout(column, 1);
    layout->addSpacing(Spacing::m);

    m_button = new PrimaryButton(reason.action, row, PrimaryButton::ControlSize::large);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QAbstractButton::clicked, this, &SpryloNowCard::openRequested);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(card(row, 16, 14));
    // Title and detail are joined into one phrase for assistive technology. setReason() builds the
    // same phrase and has to stay in step with this line.
    setAccessibleName(reason.title + QStringLiteral(", ") + reason.detail);
}

void SpryloNowCard::setReason(const SpryloNowReason& reason)
{
    m_reason = reason;
    m_title->setText(reason.title);
    m_detail->setText(reason.detail);
    m_button->setText(reason.action);
    // A new label can need another width, so the layout is told to ask for the button's size
    // again.
    m_button->updateGeometry();
    setAccessibleName(reason.title + QStringLiteral(", ") + reason.detail);
}

void SpryloNowCard::setLevel(PressureLevel level)
{
    m_level = level;
    // The cast holds because the constructor puts nothing but a BoltTile in m_tile.
    static_cast<BoltTile*>(m_tile)->level = level;
    m_tile->update();
}

} // namespace sprylo
