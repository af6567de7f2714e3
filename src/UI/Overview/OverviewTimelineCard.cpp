/*
 * Turns a timeline report into a headline, a strip with three axis labels and a row of figures, or
 * shows a pulsing "recording" message while too little time has been watched. The static functions
 * derive the texts and figures from the report without touching a widget. The constructor builds
 * both states side by side, and setContent() shows exactly one of them. It updates the labels in
 * place but rebuilds the row of figures, and that only when the figures differ from the ones kept
 * from the last call.
 */
#include "UI/Overview/OverviewTimelineCard.h"

#include "Core/ByteFormat.h"
#include "Core/TimelineFormat.h"
#include "UI/Apps/SymbolTile.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Overview/PressureStrip.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sprylo {

namespace {

// The recording symbol, pulsing while it is on screen.
class PulsingSymbol : public QWidget {
public:
    // The timer is set up here but started in showEvent(), so a symbol that is not on screen
    // causes no repaints.
    explicit PulsingSymbol(QWidget* parent)
        : QWidget(parent)
    {
        // Rounded up to whole pixels, so the widget is not smaller than the box the symbol needs.
        const int side = int(std::ceil(Symbol::boxSide(18)));
        setFixedSize(side, side);
        // 50 ms gives about 20 repaints a second, or 32 for one breath of 1.6 s.
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // Restarting the clock makes each appearance begin at the brightest point of the pulse,
        // since the cosine is 1 at time zero.
        m_clock.start();
        m_timer.start();
    }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The clock is invalid until it is first started; a paint before that uses time zero.
        const double t = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0;
        // The factor swings between 1.0 and 0.3. With the 0.8 below, the opacity runs from 0.8 at
        // t = 0 down to 0.24 at t = 0.8 s and back.
        const double pulse = 0.65 + 0.35 * std::cos(t * 2 * std::numbers::pi / 1.6); // one breath every 1.6 s
        Symbol::paint(p, QRectF(rect()), QStringLiteral("record.circle"),
                      withOpacity(SystemColor::red(Appearance::of(this)), 0.8 * pulse));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Passing the owner to the layout installs it there, so the owner also deletes it.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(spacing);
    return layout;
}

// Makes names comparable by code point. QString compares UTF-16 units, which would put U+1F600
// (first unit D83D) before U+FF21, although its code point is higher. Normalizing first gives
// composed and decomposed accents the same order.
QList<uint> codePoints(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

// Slowdowns without a culprit are not counted, so an empty list, or one where no culprit is known,
// gives no name.
std::optional<QString> OverviewTimelineCard::mostCommonCulprit(const QList<Slowdown>& slowdowns)
{
    QHash<QString, int> counts;
    for (const Slowdown& slowdown : slowdowns)
        if (slowdown.culprit)
            ++counts[slowdown.culprit->name];
    std::optional<QString> best;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // A QHash has no dependable iteration order, so without the tie-break equal counts could
        // yield a different name from one run to the next. Reading *best is valid here: stored
        // counts are at least 1 and bestCount starts at 0, so the first entry is taken by the
        // left-hand test and best is set from then on.
        if (it.value() > bestCount || (it.value() == bestCount && codePoints(it.key()) < codePoints(*best))) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// Any count but 1, zero included, takes the plural. The count covers all slowdowns, also those
// without a culprit.
QString OverviewTimelineCard::headline(const TimelineReport& report)
{
    const qsizetype n = report.slowdowns().size();
    QString text = n == 1 ? QStringLiteral("1 slowdown") : QString::number(n) + QStringLiteral(" slowdowns");
    if (const auto culprit = mostCommonCulprit(report.slowdowns()))
        return text + QStringLiteral(", mostly while ") + *culprit + QStringLiteral(" was using the most memory.");
    return text + QStringLiteral(" while memory ran short.");
}

// Rounds to whole hours first and switches to days from 48 on. The division by 24 drops a part
// day: 604800 s is 168 hours, "7 days ago", and half of that is 84 hours, "3 days ago". A 24-hour
// range gives "24 hr ago" and "12 hr ago".
QString OverviewTimelineCard::axisLabel(double seconds)
{
    const long long hours = std::llround(seconds / 3600.0);
    if (hours > 47)
        return QString::number(hours / 24) + QStringLiteral(" days ago");
    return QString::number(hours) + QStringLiteral(" hr ago");
}

// Must return three labels, because setContent() pairs them by index with the three tick widgets.
QStringList OverviewTimelineCard::axisLabels(const TimelineReport& report)
{
    const double duration = report.range.duration();
    return {axisLabel(duration), axisLabel(duration / 2), QStringLiteral("Now")};
}

QList<OverviewTimelineCard::Fact> OverviewTimelineCard::facts(const TimelineReport& report)
{
    const QList<Slowdown> slowdowns = report.slowdowns();
    const qsizetype n = slowdowns.size();
    // One severe slowdown is enough to give the count the critical colour.
    const bool severe = std::any_of(slowdowns.cbegin(), slowdowns.cend(), [](const Slowdown& s) { return s.isSevere(); });
    QList<Fact> list;
    list << Fact {QString::number(n), n == 1 ? QStringLiteral("slowdown") : QStringLiteral("slowdowns"),
                  severe ? &Palette::critical : &Palette::warning};
    list << Fact {TimelineFormat::duration(report.pressuredDuration), QStringLiteral("under pressure"), nullptr};
    // The sum stops at the largest value instead of wrapping round to a small one. The test
    // compares the next amount with the room still left, so it cannot overflow itself: with 10
    // left, adding 11 gives the maximum and adding 10 is a plain sum.
    uint64_t swapped = 0;
    for (const Slowdown& s : slowdowns)
        swapped = s.swapWrittenBytes > std::numeric_limits<uint64_t>::max() - swapped ? std::numeric_limits<uint64_t>::max()
                                                                                      : swapped + s.swapWrittenBytes;
    // The first two facts are present in any case; this one and the next depend on there being
    // something to tell, so the list has two to four entries.
    if (swapped > 0)
        list << Fact {ByteFormat::bytes(swapped), QStringLiteral("pushed to the disk"), nullptr};
    if (report.mainApp)
        list << Fact {*report.mainApp, QStringLiteral("biggest app under pressure"), nullptr};
    return list;
}

// Counts the time actually watched, not the length of the range. Exactly 3600 s is enough, and no
// report means not yet.
bool OverviewTimelineCard::showsFullContent(const std::optional<TimelineReport>& report)
{
    return report && report->watchedDuration >= fullContentSeconds;
}

OverviewTimelineCard::OverviewTimelineCard(const std::optional<TimelineReport>& report, const QString& rangeTitle, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    auto* layout = column(body, 12);

    // The header: the clock tile and the range, and the way to the timeline.
    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::m);
    auto* clock = new SymbolTile(QStringLiteral("clock"), 28, 8, 13, ColorRoles::of(Palette::inkText),
                                 ColorRoles::of(Palette::tile), body);
    clock->setFixedSize(28, 28);
    header->addWidget(clock);
    m_title = new TextLabel(rangeTitle, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::secondary(), body);
    header->addWidget(m_title);
    header->addStretch(1);
    m_open = new InkLinkButton(QStringLiteral("Open History"), body, 12);
    connect(m_open, &QAbstractButton::clicked, this, &OverviewTimelineCard::openRequested);
    header->addWidget(m_open);
    layout->addLayout(header);

    // Either what the log found or that it is still recording; each as tall as it needs.
    auto* stackHolder = new QWidget(body);
    // Both states share this column. A hidden widget takes no room in a box layout, so the card's
    // height follows the state that is showing.
    auto* stack = column(stackHolder, 0);

    // What the log found.
    m_full = new QWidget(stackHolder);
    auto* full = column(m_full, 12);
    m_headline = new TextLabel(QString(), Fonts::system(TextStyle::subtitle, QFont::DemiBold), ColorRoles::primary(), m_full);
    m_headline->setWrapping(true);
    full->addWidget(m_headline);
    auto* chart = new QVBoxLayout;
    chart->setSpacing(Spacing::xxs);
    // Starts with an empty report; setContent() hands over the real one once there is enough to
    // show.
    m_strip = new PressureStrip(TimelineReport {}, m_full);
    chart->addWidget(m_strip);
    auto* axis = new QHBoxLayout;
    // Stretches go between the labels but not outside them, which keeps the first at the left edge
    // and the last at the right. The labels are stored left to right, the order axisLabels() uses.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            axis->addStretch(1);
        auto* tick = new TextLabel(QString(), Fonts::system(TextStyle::caption), ColorRoles::secondary(), m_full);
        m_ticks << tick;
        axis->addWidget(tick);
    }
    chart->addLayout(axis);
    full->addLayout(chart);
    m_factsRow = new QWidget(m_full);
    m_factsLayout = new QHBoxLayout(m_factsRow);
    m_factsLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_factsLayout->setSpacing(Spacing::section);
    full->addWidget(m_factsRow);
    stack->addWidget(m_full);

    // Still recording.
    m_recording = new QWidget(stackHolder);
    auto* recording = new QHBoxLayout(m_recording);
    recording->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    recording->setSpacing(Spacing::l);
    recording->addWidget(new PulsingSymbol(m_recording));
    auto* words = new QVBoxLayout;
    words->setSpacing(Spacing::xxxs);
    words->addWidget(new TextLabel(QStringLiteral("Recording how your computer copes"),
                                   Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary(), m_recording));
    auto* line = new QHBoxLayout;
    line->setSpacing(Spacing::xxs);
    auto* within = new TextLabel(QStringLiteral("Within the hour, this shows when your computer slowed down and why."),
                                 Fonts::system(TextStyle::callout), ColorRoles::secondary(), m_recording);
    within->setMaximumLines(3);
    line->addWidget(within);
    line->addWidget(new InfoButton(QStringLiteral("Sprylo notes memory pressure once a minute, on this computer only."),
                                   QStringLiteral("recording"), 11, m_recording),
                    0, Qt::AlignVCenter);
    line->addStretch(1);
    words->addLayout(line);
    recording->addLayout(words, 1);
    m_recording->setAccessibleName(QStringLiteral("Recording how your computer copes. Within the hour, this shows "
                                                  "when your computer slowed down and why."));
    stack->addWidget(m_recording);
    layout->addWidget(stackHolder);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(card(body, 16, 14));
    setContent(report, rangeTitle);
}

// Asks for the widget's own hidden flag rather than isVisible(), which would be false as long as
// the window itself is not shown.
bool OverviewTimelineCard::isShowingFullContent() const
{
    return !m_full->isHidden();
}

void OverviewTimelineCard::setContent(const std::optional<TimelineReport>& report, const QString& rangeTitle)
{
    m_title->setText(rangeTitle);
    const bool full = showsFullContent(report);
    m_full->setVisible(full);
    m_recording->setVisible(!full);
    if (!full) {
        // Nothing below may run without a full report, since it is dereferenced there. Emptying
        // the remembered facts makes the next full report rebuild the row, as facts() returns at
        // least two entries.
        m_facts.clear();
        return;
    }
    const QString sentence = headline(*report);
    m_headline->setText(sentence);
    m_strip->setReport(*report);
    m_strip->setAccessibleName(QStringLiteral("Memory pressure over ") + rangeTitle.toLower());
    m_strip->setAccessibleDescription(sentence);
    const QStringList ticks = axisLabels(*report);
    for (int i = 0; i < 3; ++i)
        m_ticks[i]->setText(ticks[i]);

    const QList<Fact> list = facts(*report);
    // Equal facts leave the row alone, which avoids destroying and recreating its labels with each
    // new report.
    if (list == m_facts)
        return;
    m_facts = list;
    // takeAt() hands over the layout item but not the widget inside it, so both are deleted. The
    // closing stretch has no widget, and deleting a null pointer does nothing. The loop ends when
    // the layout is empty.
    while (QLayoutItem* item = m_factsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Fact& fact : list) {
        auto* entry = new QWidget(m_factsRow);
        auto* stack = column(entry, 1);
        stack->addWidget(new TextLabel(fact.value, Fonts::withTabularDigits(Fonts::system(TextStyle::subtitle, QFont::DemiBold)),
                                       fact.color ? ColorRoles::of(*fact.color) : ColorRoles::primary(), entry));
        stack->addWidget(new TextLabel(fact.label, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), entry));
        entry->setAccessibleName(fact.value + QLatin1Char(' ') + fact.label);
        m_factsLayout->addWidget(entry);
    }
    // Keeps the entries together on the left. The loop above removes this stretch again before the
    // next rebuild.
    m_factsLayout->addStretch(1);
}

} // namespace sprylo
