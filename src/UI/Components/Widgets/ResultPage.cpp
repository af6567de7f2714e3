/*
 * Lays out a finished run's result as one column and leaves everything that moves to a
 * ResultEntrance. The page passes it the picture, takes the headline widget from it, and has it
 * wrap the explanation and each added block. Show and hide events start the entrance and cancel
 * its landing, and the state queries are answered by the entrance, so the page keeps no animation
 * state. ResultFigures builds rows for such a page and stores each row's spoken line as its
 * accessible name, from which lines() reads it back.
 */
#include "UI/Components/Widgets/ResultPage.h"

#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/PressureDropGauge.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

// The entrance has to exist before the headline and the explanation are laid out, since it makes
// the first and wraps the second.
ResultPage::ResultPage(QWidget* picture, bool animated, ResultEntrance::HeadlineAt headlineAt, bool counts, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->setSpacing(Spacing::section);
    m_column->addWidget(picture, 0, Qt::AlignHCenter);
    // The cast yields null for a picture that is not a dial, which the entrance accepts as a
    // screen without one.
    m_entrance = new ResultEntrance(this, animated, std::move(headlineAt), counts, qobject_cast<PressureDropGauge*>(picture));

    auto* headlineBlock = new QVBoxLayout;
    headlineBlock->setSpacing(Spacing::xxs);
    headlineBlock->addWidget(m_entrance->headline());
    m_explanation = new TextLabel(QString(), Fonts::system(TextStyle::body), ColorRoles::secondary());
    m_explanation->setAlignment(Qt::AlignHCenter);
    // Wrapped before addBlock() can be called, so the explanation has the first turn in the reveal
    // order. It starts empty and is filled through explanationLabel().
    headlineBlock->addWidget(m_entrance->reveal(m_explanation));
    m_column->addLayout(headlineBlock);

    auto* done = new PrimaryButton(QStringLiteral("Done"), this, PrimaryButton::ControlSize::large);
    done->setFont(Fonts::system(TextStyle::headline, QFont::DemiBold));
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The hint is read once, after the font is set; a later font change would not move this
    // minimum.
    done->setMinimumHeight(done->sizeHint().height() + 6);
    // Return presses it through the page that shows the result, which owns
    // the one default button of whatever screen it shows.
    connect(done, &QAbstractButton::clicked, this, &ResultPage::doneRequested);
    m_done = done;
    m_column->addWidget(done);
}

ResultPage::~ResultPage() = default;

// Looks up the place of "Done" at each call. At first the column holds the picture at 0, the
// headline group at 1 and "Done" at 2, so the first block goes in at 2 and the second at 3, with
// "Done" last throughout.
void ResultPage::addBlock(QWidget* block)
{
    m_column->insertWidget(m_column->indexOf(m_done), m_entrance->reveal(block));
}

QString ResultPage::headlineText() const
{
    return m_entrance->headlineText();
}

bool ResultPage::detailsShown() const
{
    return m_entrance->detailsShown();
}

bool ResultPage::hasLanded() const
{
    return m_entrance->hasLanded();
}

// Runs at every show, also when a minimised window is restored, so play() can be called more than
// once for the same page.
void ResultPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_entrance->play();
}

void ResultPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_entrance->cancelLanding(); // leaving before the count lands: no landing
}

// ---- ResultFigures

ResultFigures::ResultFigures(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_list = new QVBoxLayout(this);
    m_list->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    // No spacing here: the 9 above and below inside each row keep the text clear of the hairlines.
    m_list->setSpacing(Spacing::none);
}

// The detail is left out of both the row and the spoken line when empty. "Freed", "2 GB", "Caches"
// is read as "Freed: 2 GB. Caches"; without the detail, as "Freed: 2 GB".
void ResultFigures::addValue(const QString& title, const QString& value, const QString& detail)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(Spacing::l, 9, Spacing::l, 9);
    auto* left = new QVBoxLayout;
    left->setSpacing(Spacing::xxxs);
    left->addWidget(new TextLabel(title, Fonts::system(TextStyle::body), ColorRoles::secondary(), row));
    if (!detail.isEmpty()) {
        auto* d = new TextLabel(detail, Fonts::system(TextStyle::footnote), ColorRoles::tertiary(), row);
        d->setWrapping(true);
        left->addWidget(d);
    }
    // The stretch gives spare width to the title side and keeps the value at the trailing edge;
    // the top alignment holds the value level with the title when the detail wraps.
    h->addLayout(left, 1);
    h->addWidget(new TextLabel(value, Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                               ColorRoles::primary(), row),
                 0, Qt::AlignTop);
    addRow(row, title + QStringLiteral(": ") + value + (detail.isEmpty() ? QString() : QStringLiteral(". ") + detail));
}

void ResultFigures::addChange(const QString& title, const QString& before, const QString& after)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(Spacing::l, 9, Spacing::l, 9);
    const QFont font = Fonts::system(TextStyle::body);
    h->addWidget(new TextLabel(title, font, ColorRoles::secondary(), row));
    h->addStretch(1);
    h->addWidget(new TextLabel(before, Fonts::withTabularDigits(font), ColorRoles::secondary(), row));
    h->addWidget(new SymbolView(QStringLiteral("arrow.right"), 10, ColorRoles::tertiary(), row));
    h->addWidget(new TextLabel(after, Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                               ColorRoles::primary(), row));
    // Spoken in words because the arrow between the two figures is only drawn: "Pressure: 80%
    // before, 40% after".
    addRow(row, title + QStringLiteral(": ") + before + QStringLiteral(" before, ") + after + QStringLiteral(" after"));
}

// The hairline goes in ahead of every row but the first, so none is left at the top or bottom. The
// row must be appended to m_rows after that test.
void ResultFigures::addRow(QWidget* row, const QString& spoken)
{
    if (!m_rows.isEmpty())
        m_list->addWidget(new Divider(1.0, this));
    row->setAccessibleName(spoken);
    m_list->addWidget(row);
    m_rows << row;
}

QStringList ResultFigures::lines() const
{
    QStringList lines;
    for (const QWidget* row : m_rows)
        lines << row->accessibleName();
    return lines;
}

} // namespace sprylo
