/*
 * Builds a card of foldable finding rows and passes their button requests on. FindingList::rebuild
 * turns entries into rows and dividers; a row creates its header and hidden details once and
 * afterwards changes only its fold state. Clicks and keys on the header reach toggle through an
 * event filter, a remedy click travels as a signal from row to list to owner, and a review click
 * ends in openReview, which asks the factory for a sheet. Since rebuild deletes the rows, their
 * unfolded state and review handle are carried over by key. A list copies the installed factory
 * when constructed, so installation has to come first.
 */
#include "UI/Components/Rows/FindingList.h"

#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Chip.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/HoverAffordance.h"
#include "UI/Components/Widgets/IconTile.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PointingHandCursor.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace sprylo {

namespace {

using Entry = FindingListEntry;

constexpr int kToggleMs = 180;

// The switch has no default, so a compiler can warn when a new severity is not handled. The return
// after it covers a value outside the enumerators, which a cast from another enum can produce, and
// colours it like a moderate finding.
ColorRole severityColor(Entry::Severity severity)
{
    switch (severity) {
    case Entry::Severity::info: return [](Appearance a) { return SystemColor::blue(a); };
    case Entry::Severity::moderate: return ColorRoles::of(Palette::warning);
    case Entry::Severity::high: return ColorRoles::of(Palette::critical);
    }
    return ColorRoles::of(Palette::warning);
}

int ceilOf(double v)
{
    return static_cast<int>(std::ceil(v));
}

// The "Fix first" capsule of high-severity findings.
class FixFirstPill : public QWidget {
public:
    explicit FixFirstPill(QWidget* parent)
        : QWidget(parent)
    {
        // Set on the widget because sizeHint measures with font() and paintEvent draws with it;
        // the two must agree or the text no longer fits the capsule.
        setFont(Fonts::system(TextStyle::caption, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The words are painted by hand, so the accessible name is what a screen reader has to go
        // by.
        setAccessibleName(text());
    }
    static QString text() { return QStringLiteral("Fix first"); }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        // The text is drawn centred, so this leaves 7 on each side and 2 above and below. A text
        // 50.3 wide gives 64.3, rounded up to 65.
        return QSize(ceilOf(m.horizontalAdvance(text()) + 14), ceilOf(m.height() + 4));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = Palette::critical.in(this);
        p.fillPath(Shapes::capsule(rect()), withOpacity(c, 0.13));
        p.setPen(c);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Returned without a parent, like the other key-fact widgets; the row's constructor puts it under
// the header.
QWidget* meterLine(const Entry::Meter& meter, ColorRole tint)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::s);
    // A 120 × 5 bar; its marker reaches 2 above and below it.
    auto* bar = new MeterBar(
        meter.fraction, std::move(tint),
        MeterBar::Style {.barHeight = 5, .track = ColorRoles::primary(0.08), .markerWidth = 1.5, .markerOverhang = 2}, line);
    bar->setMarker(meter.marker);
    bar->setFixedWidth(120);
    row->addWidget(bar, 0, Qt::AlignVCenter);
    auto* caption = new TextLabel(meter.caption, Fonts::system(TextStyle::callout), ColorRoles::secondary(), line);
    caption->setElided(true);
    // The stretch gives the caption all the width the fixed bar leaves over, and the caption is
    // elided where that is too little.
    row->addWidget(caption, 1, Qt::AlignVCenter);
    line->setAccessibleName(meter.caption);
    return line;
}

// Shows the first `shown` chips and sums up the rest: 6 chips with shown = 4 give four chips and
// "+2 more", while exactly 4 chips get no such label.
QWidget* chipLine(const QList<Entry::Chip>& chips, int shown)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::xxs);
    QStringList spoken;
    for (int i = 0; i < chips.size(); ++i) {
        const Entry::Chip& chip = chips[i];
        // Collected before the limit is checked, so the accessible name also covers the chips that
        // are not shown. The test is for a count being present, not for its value: a count of 0 is
        // still spoken.
        spoken << (chip.count ? chip.label + QLatin1Char(' ') + QString::number(*chip.count) : chip.label);
        if (i < shown)
            row->addWidget(new Chip(chip.label, chip.count, line), 0, Qt::AlignVCenter);
    }
    if (chips.size() > shown) {
        auto* more = new TextLabel(QStringLiteral("+%1 more").arg(chips.size() - shown), Fonts::system(TextStyle::footnote),
                                   ColorRoles::secondary(), line);
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    // Takes up the free width, so the chips stay packed together instead of spreading over the
    // line.
    row->addStretch(1);
    line->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return line;
}

// The rounded box that holds "How Sprylo knows" and the evidence.
class EvidenceBox : public QWidget {
public:
    explicit EvidenceBox(const QString& evidence, QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Spacing::m, Spacing::m, Spacing::m, Spacing::m);
        column->setSpacing(Spacing::xxs);
        column->addWidget(new TextLabel(QStringLiteral("How Sprylo knows"), Fonts::system(TextStyle::caption, QFont::DemiBold),
                                        ColorRoles::secondary(), this));
        auto* text = new TextLabel(evidence, Fonts::monospaced(TextStyle::caption), ColorRoles::secondary(), this);
        // Wrapped rather than elided, so long evidence is readable in full, and selectable so that
        // it can be copied.
        text->setWrapping(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::continuousRoundedRect(rect(), 8), withOpacity(SystemColor::primary(Appearance::of(this)), 0.04));
    }
};

// The review sheet every list's rows open, installed by the program's root.
ReviewSheetFactory& installedReviewSheet()
{
    // Built on first use and handed out by reference: installReviewSheet assigns through it and
    // defaultReviewSheet copies from it. Until something is installed it is an empty function,
    // which openReview tests for before calling.
    static ReviewSheetFactory factory;
    return factory;
}

} // namespace

// ---- SoftButton

SoftButton::SoftButton(const QString& text, QWidget* parent)
    : HoverButton(parent)
{
    setText(text);
    setFont(Fonts::system(TextStyle::callout, QFont::Medium));
    new PointingHandCursor(this);
}

// Pressed is tested first because a pressed button is normally hovered too, and would otherwise
// get the hover value.
double SoftButton::fillOpacity() const
{
    if (isDown())
        return 0.13;
    return isHovering() ? 0.10 : 0.06;
}

QSize SoftButton::sizeHint() const
{
    const QFontMetricsF m(font());
    // Leaves 11 on each side of the centred text and 5 above and below it.
    return QSize(ceilOf(m.horizontalAdvance(text()) + 22), ceilOf(m.height() + 10));
}

void SoftButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    p.fillPath(Shapes::capsule(rect()), withOpacity(SystemColor::primary(a), fillOpacity()));
    p.setPen(Palette::accentText.resolve(a));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- FindingRow

FindingRow::FindingRow(const FindingListEntry& finding, QWidget* parent)
    : QWidget(parent)
    , m_finding(finding)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);

    // Header
    m_header = new QWidget(this);
    // Tab focus only: the keyboard can reach the header, but clicking it does not move the focus
    // there.
    m_header->setFocusPolicy(Qt::TabFocus);
    // The header is a plain QWidget without handlers of its own, so the row toggles itself from
    // eventFilter.
    m_header->installEventFilter(this);
    new HoverAffordance(m_header, 10, true);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(Spacing::l, Spacing::l, Spacing::l, Spacing::l);
    header->setSpacing(Spacing::xl);
    const ColorRole tint = severityColor(finding.severity);
    m_iconTile = new IconTile(finding.iconName(), 34, IconTile::Style::tinted, tint, m_header);
    header->addWidget(m_iconTile, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(Spacing::xs);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(Spacing::s);
    m_title = new TextLabel(finding.title, Fonts::system(TextStyle::headline, QFont::DemiBold), ColorRoles::primary(), m_header);
    m_title->setMaximumLines(2);
    // Aligned to the top so that the pill stays beside the first line when the title wraps to two.
    titleLine->addWidget(m_title, 0, Qt::AlignTop);
    if (finding.severity == Entry::Severity::high) {
        m_pill = new FixFirstPill(m_header);
        titleLine->addWidget(m_pill, 0, Qt::AlignTop);
    }
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    m_keyFact = buildKeyFact();
    m_keyFact->setParent(m_header);
    text->addWidget(m_keyFact);
    header->addLayout(text, 1);
    header->addSpacing(Spacing::l); // the flexible gap before the action, at least 12

    // There is at most one button. A remedy wins over a review, and with neither m_action stays
    // null, so users of actionButton() have to check it.
    if (finding.remedy) {
        m_action = new SoftButton(finding.remedy->label, m_header);
        if (finding.remedy->isPermanent)
            m_action->setToolTip(QStringLiteral("Stays fixed after a restart."));
        connect(m_action, &QAbstractButton::clicked, this, [this] {
            // The owner may ask first, and the list may be rebuilt while it
            // asks: the finding is this call's own.
            const FindingListEntry finding = m_finding;
            Q_EMIT remedyRequested(finding);
        });
    } else if (finding.review) {
        m_action = new SoftButton(finding.review->label, m_header);
        m_action->setToolTip(QStringLiteral("Shows what would be turned off first. Each can be turned back on in Apps, "
                                            "under Starts with your computer."));
        connect(m_action, &QAbstractButton::clicked, this, &FindingRow::reviewRequested);
    }
    if (m_action)
        header->addWidget(m_action, 0, Qt::AlignVCenter);

    m_chevron = new SymbolView(QStringLiteral("chevron.right"), 10, ColorRoles::tertiary(), m_header);
    header->addWidget(m_chevron, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    m_header->setAccessibleName(finding.title + QStringLiteral(", ") + Entry::severityWords(finding.severity));
    m_header->setAccessibleDescription(QStringLiteral("Show why it matters"));

    // Details
    m_details = buildDetails();
    m_details->setParent(this);
    // The effect is enabled only while an animation runs. At rest it is disabled and has no part
    // in painting the details.
    m_fade = new QGraphicsOpacityEffect(m_details);
    m_fade->setOpacity(1.0);
    m_fade->setEnabled(false);
    m_details->setGraphicsEffect(m_fade);
    // A hidden widget takes no room in the layout, so a folded row is only as tall as its header.
    m_details->setVisible(false);
    column->addWidget(m_details);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kToggleMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyProgress(v.toDouble()); });
    // Emitted when the animation runs to its end, not when setExpanded stops it halfway. Hiding
    // the details waits until here, because hiding them at the start of a fold would leave nothing
    // to fade out.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        applyProgress(m_expanded ? 1.0 : 0.0);
        m_fade->setEnabled(false);
        m_details->setVisible(m_expanded);
    });
}

// Picks the widget by the type the variant holds. An entry without a visual falls through to the
// lead text.
QWidget* FindingRow::buildKeyFact()
{
    if (const auto* meter = std::get_if<Entry::Meter>(&m_finding.visual))
        return meterLine(*meter, severityColor(m_finding.severity));
    if (const auto* chips = std::get_if<QList<Entry::Chip>>(&m_finding.visual))
        return chipLine(*chips, 4);
    if (const auto* stats = std::get_if<QList<Entry::Stat>>(&m_finding.visual)) {
        QStringList parts;
        // The stats become one text: "3" with "apps" and "1.2 GB" with "total" read "3 apps  ·
        // 1.2 GB total".
        for (const Entry::Stat& stat : *stats)
            parts << stat.value + QLatin1Char(' ') + stat.label;
        auto* label = new TextLabel(parts.join(QStringLiteral("  ·  ")),
                                    Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::secondary());
        label->setElided(true);
        return label;
    }
    auto* lead = new TextLabel(m_finding.lead(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    lead->setElided(true);
    // Keeps the height of one text line even when the lead is empty, so such a header does not
    // shrink.
    lead->setMinimumHeight(lead->fontMetrics().height());
    return lead;
}

QWidget* FindingRow::buildDetails()
{
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(60, 0, 14, 14);
    column->setSpacing(Spacing::m);
    // lead() and reasoning() complement each other. For a detail of paragraphs A and B this gives
    // A, B without a summary and S, A, B with summary S, so no paragraph is lost or shown twice.
    // The lead appears here in full even if the header elides it.
    QStringList paragraphs {m_finding.lead()};
    paragraphs += m_finding.reasoning();
    for (const QString& paragraph : std::as_const(paragraphs)) {
        auto* label = new TextLabel(paragraph, Fonts::system(TextStyle::callout), ColorRoles::secondary(), details);
        label->setWrapping(true);
        column->addWidget(label);
    }
    column->addWidget(new EvidenceBox(m_finding.evidence, details));
    return details;
}

bool FindingRow::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Progress runs from 0 (folded) to 1 (unfolded). The chevron turns from pointing right to pointing
// down as the details fade in; at 0.5 it stands at 45 degrees and the details are half opaque.
void FindingRow::applyProgress(double progress)
{
    m_chevron->setRotation(90.0 * progress);
    m_fade->setOpacity(progress);
}

void FindingRow::toggle()
{
    setExpanded(!m_expanded, !Appearance::of(this).reduceMotion());
}

// The state and the accessible description change at once, before any animation, so isExpanded()
// reports the target and not what is on screen. Without animation the row goes straight to its
// final look, which rebuild uses to restore unfolded rows.
void FindingRow::setExpanded(bool expanded, bool animated)
{
    m_expanded = expanded;
    m_header->setAccessibleDescription(m_expanded ? QStringLiteral("Hide why it matters") : QStringLiteral("Show why it matters"));
    const double from = m_expanded ? 0.0 : 1.0;
    const double to = m_expanded ? 1.0 : 0.0;
    // A running animation must end first, or its later ticks and its finished handler would
    // overwrite what is set below.
    m_animation->stop();
    if (!animated) {
        m_fade->setEnabled(false);
        applyProgress(to);
        m_details->setVisible(m_expanded);
        return;
    }
    m_fade->setEnabled(true);
    // Shown for both directions: unfolding needs the details visible to fade in, and folding needs
    // them visible until the finished handler hides them.
    m_details->setVisible(true);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    applyProgress(from);
    m_animation->start();
}

// Does nothing if this row's sheet is still open, if the finding has no review or if no factory is
// set, so repeated clicks do not stack up sheets.
void FindingList::openReview(FindingRow* row)
{
    if (row->isReviewing() || !row->finding().review || !m_reviewSheet)
        return;
    // The sheet belongs to the window: a rescan rebuilds the rows while it is
    // open, so closing it reaches the sheet itself, never the row, and its
    // choice goes to the list.
    auto opened = std::make_shared<QPointer<QDialog>>();
    // The sheet can outlive the list as well, so its callback holds a guarded pointer and drops
    // the choice once the list is gone.
    const QPointer<FindingList> list(this);
    QDialog* sheet = m_reviewSheet(
        *row->finding().review,
        [list](const QList<FindingListEntry::ReviewItem>& items) {
            if (list)
                Q_EMIT list->turnOffRequested(items);
        },
        [opened] {
            // The handle is cleared first, so the row no longer counts as reviewing and a second
            // close does nothing. deleteLater is used because the close action may be running
            // inside one of the sheet's own handlers.
            if (QDialog* open = *opened) {
                *opened = nullptr;
                open->hide();
                open->deleteLater();
            }
        },
        window());
    if (!sheet)
        return;
    *opened = sheet;
    row->adoptReview(opened);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

// Sees the events sent to the header, including those its children leave unhandled; the action
// button takes its own left clicks, so they do not toggle the row.
bool FindingRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Toggles on release, and only while the pointer is still over the header, so dragging
            // off it cancels the click.
            if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
                toggle();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            // Consumes the left press so that it does not travel on to the parent widgets; other
            // buttons are handled as usual.
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                toggle();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- FindingList

FindingList::FindingList(QList<FindingListEntry> findings, QWidget* parent)
    : QWidget(parent)
    , m_reviewSheet(defaultReviewSheet())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column = new QWidget;
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // rebuild casts this layout back to QVBoxLayout and fills it, so it has to be in place before
    // the call at the end.
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    m_card = new Card(m_column, 6, 14);
    outer->addWidget(m_card);
    rebuild(findings);
}

ReviewSheetFactory FindingList::defaultReviewSheet()
{
    return installedReviewSheet();
}

// Affects lists constructed afterwards; existing ones keep the copy they took and change only
// through setReviewSheetFactory.
void FindingList::installReviewSheet(ReviewSheetFactory factory)
{
    installedReviewSheet() = std::move(factory);
}

void FindingList::setReviewSheetFactory(ReviewSheetFactory factory)
{
    m_reviewSheet = std::move(factory);
    // The entries are copied out because rebuild deletes the rows that own them.
    QList<FindingListEntry> findings;
    for (FindingRow* row : std::as_const(m_rows))
        findings.append(row->finding());
    rebuild(findings);
}

void FindingList::setFindings(QList<FindingListEntry> findings)
{
    rebuild(findings);
}

int FindingList::dividerCount() const
{
    return static_cast<int>(m_dividers.size());
}

void FindingList::rebuild(const QList<FindingListEntry>& findings)
{
    // A row is known again by its id and how many rows before it share that
    // id, so two findings with one id keep their own state.
    const auto keys = [](const QList<FindingListEntry>& entries) {
        QStringList out;
        QHash<QString, int> seen;
        // For the ids a, b, a this yields a#0, b#0, a#1. A missing id starts at 0 in the hash, and
        // the count goes up after it is read.
        for (const FindingListEntry& entry : entries)
            out << entry.id + QLatin1Char('#') + QString::number(seen[entry.id]++);
        return out;
    };
    QList<FindingListEntry> previous;
    for (FindingRow* row : std::as_const(m_rows))
        previous.append(row->finding());
    const QStringList previousKeys = keys(previous);
    // What has to survive is gathered while the old rows still exist. The review handle is shared,
    // so holding it here keeps it alive between the deletion of the old row and its adoption by
    // the new one.
    QSet<QString> expanded;
    QHash<QString, FindingRow::ReviewHandle> reviewing;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->isExpanded())
            expanded.insert(previousKeys.at(i));
        if (m_rows.at(i)->isReviewing())
            reviewing.insert(previousKeys.at(i), m_rows.at(i)->reviewHandle());
    }
    const QStringList newKeys = keys(findings);
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    // Deleting a widget also takes it out of its layout, so the column is empty when the new rows
    // are added.
    for (QWidget* w : std::as_const(m_dividers))
        delete w;
    for (QWidget* w : std::as_const(m_rows))
        delete w;
    m_dividers.clear();
    m_rows.clear();

    for (qsizetype i = 0; i < findings.size(); ++i) {
        const FindingListEntry& finding = findings.at(i);
        // Dividers go only between rows: 3 findings get 2, and one or none get 0.
        if (!m_rows.isEmpty()) {
            auto* divider = new Divider(66, 12, 1.0, m_column); // from below the icon tile
            column->addWidget(divider);
            m_dividers.append(divider);
        }
        auto* row = new FindingRow(finding, m_column);
        connect(row, &FindingRow::remedyRequested, this, &FindingList::remedyRequested);
        // Capturing the row is enough here: it is also the sender, so the connection ends when the
        // row is deleted.
        connect(row, &FindingRow::reviewRequested, this, [this, row] { openReview(row); });
        column->addWidget(row);
        m_rows.append(row);
        if (expanded.contains(newKeys.at(i)))
            row->setExpanded(true, false); // the same finding as before stays unfolded
        // A key that was not reviewing yields a null handle and is skipped.
        if (const FindingRow::ReviewHandle review = reviewing.value(newKeys.at(i)))
            row->adoptReview(review); // and its open review stays its own
    }
}

} // namespace sprylo
