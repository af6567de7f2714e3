/*
 * Builds a row from child widgets in a horizontal layout, with the title line and subtitle stacked
 * in the stretching middle. The check box itself holds the ticked state: isOn and setOn go
 * straight to it, and its changes leave as the row's toggled signal. The path is worked out once
 * from the URL and serves both tool tips and the show button. The chip sizes and paints itself
 * from the match value it was made with.
 */
#include "UI/Apps/ItemRow.h"

#include "Core/ByteFormat.h"
#include "Platform/FileManager.h"
#include "UI/Apps/SymbolButton.h"
#include "UI/Components/InfoButton.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

// ---- MatchChip

MatchChip::MatchChip(Leftover::Match match, QWidget* parent)
    : QWidget(parent)
    , m_match(match)
{
    setFont(Fonts::system(TextStyle::caption, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text(match));
}

// The identifier is the one case singled out; whatever else the match is reads as a name match,
// and paintEvent splits the colors the same way.
QString MatchChip::text(Leftover::Match match)
{
    return match == Leftover::Match::bundleIdentifier ? QStringLiteral("Exact match") : QStringLiteral("Name match");
}

QSize MatchChip::sizeHint() const
{
    const QFontMetricsF m(font());
    // Adds 7 pixels on the left and right and 2 above and below the text, rounded up so that it is
    // never cut: a text 61.3 wide gives a chip 76 wide.
    return QSize(int(std::ceil(m.horizontalAdvance(text(m_match)) + 14)), int(std::ceil(m.height() + 4)));
}

void MatchChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = (m_match == Leftover::Match::bundleIdentifier ? Palette::normal : Palette::warning).in(this);
    p.fillPath(Shapes::capsule(rect()), withOpacity(c, 0.13));
    p.setPen(c);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text(m_match));
}

// ---- ItemRow

ItemRow::ItemRow(const QString& title, const QString& subtitle, const std::optional<QString>& info, uint64_t size,
                 const QUrl& url, bool isOn, bool isLocked, const std::optional<Leftover::Match>& match, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
{
    const QString path = url.toLocalFile();
    setToolTip(path);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::xs, Spacing::xs, Spacing::xs, Spacing::xs);
    row->setSpacing(Spacing::m);

    m_tick = new QCheckBox(this);
    m_tick->setChecked(isOn);
    // Locking only disables the box. Whether it shows ticked still comes from isOn, so a caller
    // that wants a locked item ticked has to pass both.
    m_tick->setEnabled(!isLocked);
    m_tick->setAccessibleName(title);
    row->addWidget(m_tick, 0, Qt::AlignVCenter);
    // Connected after the initial setChecked, so building a row that starts ticked emits nothing.
    connect(m_tick, &QCheckBox::toggled, this, &ItemRow::toggled);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxxs);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(Spacing::xs);
    auto* titleLabel = new TextLabel(title, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary(), this);
    titleLabel->setElided(true);
    titleLine->addWidget(titleLabel, 0);
    if (match)
        titleLine->addWidget(new MatchChip(*match, this), 0, Qt::AlignVCenter);
    if (info)
        titleLine->addWidget(new InfoButton(*info, title, 11, this), 0, Qt::AlignVCenter);
    // Takes up the spare width, so the chip and the info button stay right behind a short title
    // instead of drifting to the far end.
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    auto* subtitleLabel = new TextLabel(subtitle, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    subtitleLabel->setElided(true);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    row->addSpacing(Spacing::s);

    row->addWidget(new TextLabel(ByteFormat::diskBytes(size), Fonts::withTabularDigits(Fonts::system(TextStyle::callout)),
                                 ColorRoles::secondary(), this),
                   0, Qt::AlignVCenter);
    m_show = new SymbolButton(QStringLiteral("magnifyingglass"), 12, this);
    m_show->setToolTip(QStringLiteral("Show in Folder: ") + path);
    m_show->setAccessibleName(QStringLiteral("Show ") + title + QStringLiteral(" in your file manager"));
    // Captures the path by value, since the local is gone by the time of a click.
    connect(m_show, &QAbstractButton::clicked, this, [path] { reveal(path); });
    row->addWidget(m_show, 0, Qt::AlignVCenter);
}

bool ItemRow::isOn() const
{
    return m_tick->isChecked();
}

// Emits toggled when the state really changes, just as a click does; setting the state it already
// has is silent.
void ItemRow::setOn(bool on)
{
    m_tick->setChecked(on);
}

void ItemRow::reveal(const QString& path)
{
    FileManager::reveal(path);
}

} // namespace sprylo
