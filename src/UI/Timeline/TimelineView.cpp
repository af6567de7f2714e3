/*
 * Builds the memory page and keeps it in step with the engine. Reports and ranges arrive as
 * signals from TimelineEngine, and refresh() passes them on to the summary, the chart and the
 * event list. User actions take the other way: a range goes to the engine, a highlight goes
 * through select() to both the model and the chart, and a destination leaves the page as a signal.
 * The chart is created only with the first report, so code that uses it earlier has to check for
 * null. Reports are followed from the time the page is shown until it is hidden.
 */
#include "UI/Timeline/TimelineView.h"

#include "Core/TimelineFormat.h"
#include "Services/Preferences.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/HoverButton.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Timeline/TimelineChart.h"
#include "UI/Timeline/TimelineEventDelegate.h"
#include "UI/Timeline/TimelineEventModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

// Installs the layout on the owner straight away, so the owner must not have one yet.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(spacing);
    return layout;
}

// The range picker's segments.
class Segment : public HoverButton {
public:
    Segment(const QString& label, QWidget* parent)
        : HoverButton(parent)
    {
        setText(label);
        setCheckable(true);
        setFont(Fonts::system(TextStyle::callout));
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        // The 24 and 8 are room around the label, so a label 50 wide gives a segment of 74. The
        // measure uses the regular font, and the extra width also has to take the wider semibold
        // of a checked segment, whose size does not change.
        return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()) + 24)), static_cast<int>(std::ceil(m.height() + 8)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        // Checked wins over hover, so the chosen segment looks the same under the pointer.
        if (isChecked()) {
            p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5), Palette::surface.resolve(a));
        } else if (isHovering()) {
            p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5),
                       withOpacity(SystemColor::primary(a), 0.05));
        }
        p.setPen(isChecked() ? SystemColor::primary(a) : SystemColor::secondary(a));
        p.setFont(isChecked() ? Fonts::system(TextStyle::callout, QFont::DemiBold) : font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class SegmentTrack : public QWidget {
public:
    explicit SegmentTrack(QWidget* parent)
        : QWidget(parent)
    {
        // Fixed to the size its layout asks for, so the track hugs its segments instead of
        // stretching across the header.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::continuousRoundedRect(rect(), 7), SystemColor::tertiaryFill(Appearance::of(this)));
    }
};

// A figure of the summary: a title over a value with an optional caption.
QWidget* summaryTile(const QString& title, double valueSize, TextLabel** value, TextLabel** caption)
{
    class Tile : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(Shapes::continuousRoundedRect(rect(), 8), SystemColor::quaternaryFill(Appearance::of(this)));
        }
    };
    // Has no parent yet, so the caller has to give it one. The labels handed back through value
    // and caption are children of the tile and live only as long as it does.
    auto* tile = new Tile;
    tile->setMinimumHeight(50);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(Spacing::l, Spacing::m, Spacing::l, Spacing::m);
    layout->setSpacing(Spacing::xxxs);
    auto* titleLabel = new TextLabel(title, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), tile);
    titleLabel->setElided(true);
    layout->addWidget(titleLabel);
    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::xs);
    *value = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(valueSize, QFont::DemiBold)), ColorRoles::primary(),
                           tile);
    (*value)->setElided(true);
    // Aligned on the baseline, so the large figure and its small caption stand on one line of
    // text.
    row->addWidget(*value, 0, Qt::AlignBaseline);
    *caption = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), tile);
    row->addWidget(*caption, 0, Qt::AlignBaseline);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return tile;
}

} // namespace

// MARK: - Event row

// MARK: - Page

TimelineView::TimelineView(TimelineEngine& engine, Preferences& preferences, const Clock& clock, QWidget* parent)
    : PageScrollArea(parent)
    , m_engine(engine)
    , m_preferences(preferences)
    , m_clock(clock)
{
    // The widgets are made in the order of the page from top to bottom, then the signals are
    // connected, and refresh() comes last. It touches the notice, the segments, the summary and
    // the event list, so all of them have to exist by then.
    QWidget* content = PageScrollArea::content();
    m_column = pageColumn();

    // The header with the range picker.
    auto* track = new SegmentTrack(content);
    auto* segments = new QHBoxLayout(track);
    segments->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    segments->setSpacing(Spacing::none);
    // Exclusive by default, so checking one segment unchecks the other.
    auto* group = new QButtonGroup(track);
    for (const auto range : TimelineEngine::allRanges()) {
        auto* segment = new Segment(range == TimelineEngine::Range::day ? QStringLiteral("24 Hours") : QStringLiteral("7 Days"),
                                    track);
        group->addButton(segment);
        segments->addWidget(segment);
        // Kept in the order of allRanges(), because refreshRange() pairs segments and ranges by
        // index.
        m_segments << segment;
        // clicked() is not emitted by setChecked(), so refreshRange() cannot lead back here. The
        // click has already checked the segment, and refreshRange() moves the mark back if the
        // engine kept its old range.
        connect(segment, &QAbstractButton::clicked, this, [this, range] {
            m_engine.select(range);
            refreshRange(); // the engine decides; the picker shows what it holds
        });
    }
    track->setAccessibleName(QStringLiteral("Range"));
    m_header = new SectionHeader(QStringLiteral("Memory"),
                                 QStringLiteral("When this computer slowed down, and what was behind it."), track, content);
    m_column->addWidget(m_header);

    // The logging-off notice.
    auto* notice = new QWidget;
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    noticeRow->setSpacing(Spacing::l);
    noticeRow->addWidget(new SymbolView(QStringLiteral("pause.circle.fill"), 20, ColorRoles::of(Palette::warning), notice), 0,
                         Qt::AlignVCenter);
    auto* noticeTexts = new QVBoxLayout;
    noticeTexts->setSpacing(Spacing::xxxs);
    noticeTexts->addWidget(new TextLabel(QStringLiteral("The pressure log is off"),
                                         Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary(), notice));
    auto* noticeDetail = new TextLabel(
        QStringLiteral("The timeline is built from it, so new slowdowns won\u2019t appear until it\u2019s back on."),
        Fonts::system(TextStyle::callout), ColorRoles::secondary(), notice);
    noticeDetail->setWrapping(true);
    noticeTexts->addWidget(noticeDetail);
    noticeRow->addLayout(noticeTexts, 1);
    auto* turnOn = new StandardButton(QStringLiteral("Turn on"), StandardButton::ControlSize::regular, notice);
    // Changes only the preference. The notice hides once logPressureHistoryChanged reaches
    // refreshNotice(), as it also does when the setting is changed elsewhere.
    connect(turnOn, &QAbstractButton::clicked, this, [this] { m_preferences.setLogPressureHistory(true); });
    noticeRow->addWidget(turnOn, 0, Qt::AlignVCenter);
    m_notice = card(notice, 16, 14);
    m_column->addWidget(m_notice);

    // Until the first report.
    m_progress = new QWidget(content);
    auto* progressColumn = column(m_progress, 0);
    progressColumn->setContentsMargins(0, 40, 0, 40);
    auto* busy = new QProgressBar(m_progress);
    // With minimum and maximum both 0, Qt shows a busy bar instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(160);
    progressColumn->addWidget(busy, 0, Qt::AlignHCenter);
    m_column->addWidget(m_progress);

    // The summary.
    auto* summary = new QWidget;
    auto* summaryColumn = column(summary, 14);
    auto* words = new QVBoxLayout;
    words->setSpacing(Spacing::xxs);
    m_headline = new TextLabel(QString(), Fonts::system(TextStyle::title3, QFont::DemiBold), ColorRoles::primary(), summary);
    m_headline->setWrapping(true);
    words->addWidget(m_headline);
    m_detail = new TextLabel(QString(), Fonts::system(TextStyle::body), ColorRoles::secondary(), summary);
    m_detail->setWrapping(true);
    words->addWidget(m_detail);
    summaryColumn->addLayout(words);
    m_tiles = new QWidget(summary);
    auto* tiles = new QHBoxLayout(m_tiles);
    tiles->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    tiles->setSpacing(Spacing::m);
    // The order matters: refreshSummary() fills the tiles by index, with 0 for slowdowns, 1 for
    // pressure and 2 for the app.
    const QList<std::pair<QString, double>> tileSpecs {{QStringLiteral("Slowdowns"), TextStyle::title},
                                                       {QStringLiteral("Under pressure"), TextStyle::title},
                                                       {QStringLiteral("Biggest app under pressure"), TextStyle::subtitle}};
    for (const auto& [tileTitle, size] : tileSpecs) {
        TextLabel* value = nullptr;
        TextLabel* caption = nullptr;
        QWidget* tile = summaryTile(tileTitle, size, &value, &caption);
        // Gives the tile the parent that summaryTile() left open.
        tile->setParent(m_tiles);
        tiles->addWidget(tile, 1);
        m_tileValues << value;
        m_tileCaptions << caption;
    }
    summaryColumn->addWidget(m_tiles);
    m_summaryCard = card(summary, 16, 14);
    m_column->addWidget(m_summaryCard);

    // The chart goes here, once there is a report; then the events.
    m_events = new QWidget(content);
    auto* eventColumn = column(m_events, Spacing::m);
    eventColumn->addWidget(new SectionLabel(QStringLiteral("What happened"), m_events));
    m_model = new TimelineEventModel(this);
    m_delegate = new TimelineEventDelegate(this);
    m_list = new RowListView(m_events);
    // Rows wrap their texts: a new width lays them out again.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setAccessibleName(QStringLiteral("What happened"));
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    eventColumn->addWidget(m_list);
    // A click on a card or a chip, opening a row in the list and the menu's earlier times all end
    // in select(), so the highlight follows one rule. The delegate's openRequested is something
    // else: it carries a destination and is passed on.
    connect(m_delegate, &TimelineEventDelegate::selectRequested, this, &TimelineView::select);
    connect(m_delegate, &TimelineEventDelegate::openRequested, this, &TimelineView::openRequested);
    // The list's own openRequested carries a row, not a destination. It highlights the row by its
    // lead's id, as a click on the card does.
    connect(m_list, &RowListView::openRequested, this,
            [this](const QModelIndex& index) { select(index.data(TimelineEventModel::IdRole).toString()); });
    connect(m_list, &RowListView::menuRequested, this, &TimelineView::showEventMenu);
    m_column->addWidget(m_events);

    m_emptyState = card(new EmptyStateView(QStringLiteral("checkmark.circle"), QStringLiteral("Nothing slowed this computer down"),
                                           QStringLiteral("Slowdowns show up here with their cause: memory running out, "
                                                          "swapping to the disk, an app growing fast, or the disk filling up."),
                                           Palette::normal),
                        16, 14);
    m_column->addWidget(m_emptyState);
    m_column->addStretch(1);

    // A new range refreshes the whole page and not just the picker, since the headline and the
    // chart depend on it too.
    connect(&m_engine, &TimelineEngine::reportChanged, this, &TimelineView::refresh);
    connect(&m_engine, &TimelineEngine::rangeChanged, this, &TimelineView::refresh);
    connect(&m_preferences, &Preferences::logPressureHistoryChanged, this, &TimelineView::refreshNotice);
    // The engine may already hold a report, and no signal would come for that one.
    refresh();
}

// Works as a toggle: choosing the highlighted event again clears it. If an earlier time is
// highlighted, a click elsewhere on its card passes the row's id, so the highlight moves to the
// lead instead of clearing.
void TimelineView::select(const QString& eventID)
{
    if (m_selected == eventID)
        m_selected.reset();
    else
        m_selected = eventID;
    m_model->setSelectedEventID(m_selected);
    // Before the first report there is no chart; refresh() hands it m_selected when it builds it.
    if (m_chart)
        m_chart->setSelectedEventID(m_selected);
}

void TimelineView::refresh()
{
    // These two run before the report is looked at, because the notice and the picker have to be
    // right while the first report is still awaited.
    refreshNotice();
    refreshRange();
    const auto& report = m_engine.report();
    m_progress->setVisible(!report);
    m_summaryCard->setVisible(report.has_value());
    if (!report) {
        m_events->hide();
        m_emptyState->hide();
        return;
    }
    refreshSummary(*report, m_engine.range());
    if (!m_chart) {
        // Created this late because the constructor needs a report. It starts without a parent,
        // and inserting it into the column gives it one. Later reports go to the same widget.
        m_chart = new TimelineChart(*report, m_engine.range(), m_selected, m_clock);
        m_column->insertWidget(m_column->indexOf(m_summaryCard) + 1, m_chart);
    } else {
        m_chart->setReport(*report, m_engine.range());
    }
    refreshEvents(*report);
}

void TimelineView::refreshNotice()
{
    m_notice->setVisible(!m_preferences.logPressureHistory());
}

void TimelineView::refreshRange()
{
    const QList<TimelineEngine::Range> ranges = TimelineEngine::allRanges();
    // In an exclusive group Qt ignores setChecked(false) on the checked button. When the second
    // range replaces the first, the first call therefore does nothing and the second moves the
    // mark, so the result is right in either direction.
    for (qsizetype i = 0; i < m_segments.size() && i < ranges.size(); ++i)
        m_segments[i]->setChecked(ranges[i] == m_engine.range());
}

void TimelineView::refreshSummary(const TimelineReport& report, TimelineEngine::Range range)
{
    m_headline->setText(headline(report, range));
    m_detail->setText(detail(report));
    // Without any watched time the figures would be zeros that say nothing, so only the headline
    // and detail stay.
    m_tiles->setVisible(report.watchedDuration > 0);

    const QList<Slowdown> slowdowns = report.slowdowns();
    // One severe slowdown is enough for the critical colour. Three milder ones give the warning
    // colour, and none at all leaves the figure in the plain text colour.
    const bool severe = std::any_of(slowdowns.begin(), slowdowns.end(), [](const Slowdown& s) { return s.isSevere(); });
    m_tileValues[0]->setText(QString::number(slowdowns.size()));
    m_tileValues[0]->setColorRole(severe                    ? ColorRoles::of(Palette::critical)
                                      : slowdowns.isEmpty() ? ColorRoles::primary()
                                                            : ColorRoles::of(Palette::warning));
    m_tileValues[1]->setText(pressuredPercent(report));
    // The other two captions are never given a text, so the loop below keeps them hidden. It
    // judges by the text and has to run after this line.
    m_tileCaptions[1]->setText(TimelineFormat::duration(report.pressuredDuration));
    m_tileValues[2]->setText(report.mainApp.value_or(QStringLiteral("None")));
    for (TextLabel* caption : std::as_const(m_tileCaptions))
        caption->setVisible(!caption->text().isEmpty());
}

void TimelineView::refreshEvents(const TimelineReport& report)
{
    // The time is read once for the whole list, so the rows agree on which day is today.
    m_model->setEvents(report.events, m_clock.now());
    // A row that stays may have grown (another earlier time): lay the rows out again.
    m_list->doItemsLayout();
    m_events->setVisible(!report.events.isEmpty());
    // With no events and no watched time both parts stay hidden. The empty state claims that
    // nothing slowed the computer down, which needs readings to back it, and the headline already
    // says that nothing is recorded.
    m_emptyState->setVisible(report.events.isEmpty() && report.watchedDuration > 0);
}

// The row's actions for the keyboard: its destination, and its earlier times.
void TimelineView::showEventMenu(const QModelIndex& index, const QPoint& globalPosition)
{
    if (!index.isValid())
        return;
    // Refers to the model's own item and may not outlive the next setEvents(). The actions can
    // fire later, so they capture the destination and the id by value.
    const TimelineEventGroup& group = m_model->item(index);
    auto* menu = new QMenu(m_list);
    if (const auto place = TimelineEventModel::destination(group.lead))
        connect(menu->addAction(place->first), &QAction::triggered, this, [this, to = place->second] { Q_EMIT openRequested(to); });
    // Stops at the same limit as the chips, so the menu offers the times that the row can show.
    for (qsizetype i = 0; i < group.repeats.size() && i < TimelineEventModel::shownRepeats; ++i) {
        const TimelineEvent& repeat = group.repeats[i];
        QAction* action = menu->addAction(
            TimelineEventModel::repeatSpokenLabel(TimelineEventModel::repeatLabel(repeat, m_model->now())));
        // Goes through select() as well, so choosing the time that is already highlighted clears
        // it.
        connect(action, &QAction::triggered, this, [this, id = repeat.id()] { select(id); });
    }
    m_list->popUpMenu(menu, globalPosition);
}

void TimelineView::showEvent(QShowEvent* event)
{
    PageScrollArea::showEvent(event);
    // A follow object that still exists means the page never stopped following, as after being
    // minimised, and a second one would be too much.
    if (m_follow)
        return;
    // Asks for a fresh report at once, since the page followed nothing while it was hidden.
    m_engine.refresh();
    m_follow = m_engine.follow(this);
}

void TimelineView::hideEvent(QHideEvent* event)
{
    PageScrollArea::hideEvent(event);
    // Qt marks a hide that comes from the window system as spontaneous. Following goes on through
    // it, and the next showEvent() finds m_follow still set.
    if (event->spontaneous())
        return; // minimised: still the page on screen
    // The object returned by follow() is the page's to delete, and that ends its following here.
    // Deleting null does nothing, so a hide without an earlier show is harmless.
    delete m_follow;
}

QString TimelineView::headline(const TimelineReport& report, TimelineEngine::Range range)
{
    // No watched time is a missing record and not a quiet one, so it must not read as "No
    // slowdowns".
    if (report.watchedDuration <= 0)
        return QStringLiteral("Nothing recorded yet");
    // One slowdown needs its own singular form. Two on the day chart read "2 slowdowns in the last
    // 24 hours".
    const qsizetype n = report.slowdowns().size();
    const QString count = n == 0 ? QStringLiteral("No slowdowns in ")
        : n == 1                 ? QStringLiteral("1 slowdown in ")
                                 : QString::number(n) + QStringLiteral(" slowdowns in ");
    return count + TimelineChart::rangeWords(range);
}

QString TimelineView::detail(const TimelineReport& report)
{
    // The same test as in headline(), so the two texts agree. After it there are two cases left:
    // some pressure, or none.
    if (report.watchedDuration <= 0)
        return QStringLiteral("Sprylo takes a reading once a minute while it runs. Check back in a little while.");
    const QString watched = TimelineFormat::duration(report.watchedDuration);
    if (report.pressuredDuration > 0) {
        // The sentence is built in pieces because the clause about the app is optional, so the
        // full stop can only follow after it.
        QString text = QStringLiteral("Memory was under pressure for ") + TimelineFormat::duration(report.pressuredDuration)
            + QStringLiteral(" of the ") + watched + QStringLiteral(" Sprylo was watching");
        if (report.mainApp)
            text += QStringLiteral(", with ") + *report.mainApp + QStringLiteral(" the biggest app most of that time");
        // The reassurance is added only when there was pressure but no slowdown. After a slowdown
        // it would contradict the headline, as it says that memory never ran out.
        text += QLatin1Char('.');
        // Without a slowdown the kernel made room cheaply: by compressing
        // memory where zswap or zram is on, otherwise by dropping cached files.
        if (report.slowdowns().isEmpty())
            text += report.memoryCompressed
                ? QStringLiteral(" That\u2019s the system compressing memory, which is cheap. It never ran out or "
                                 "spilled onto the disk.")
                : QStringLiteral(" That\u2019s the kernel making room by dropping cached files, which is cheap. It never "
                                 "ran out or spilled onto the disk.");
        return text;
    }
    return QStringLiteral("Memory had room to spare for all ") + watched + QStringLiteral(" Sprylo was watching.");
}

QString TimelineView::pressuredPercent(const TimelineReport& report)
{
    // The test avoids a division by zero when nothing was watched. Both durations share one unit,
    // so pressure for a quarter of the watched time gives 25.
    const double percent = report.watchedDuration > 0 ? report.pressuredDuration / report.watchedDuration * 100.0 : 0;
    return TimelineFormat::wholePercent(percent) + QLatin1Char('%');
}

} // namespace sprylo
