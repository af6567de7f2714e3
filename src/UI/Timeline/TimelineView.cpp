#include "UI/Timeline/TimelineView.h"

#include "Core/TimelineFormat.h"
#include "Services/Preferences.h"
#include "UI/Components/CapsuleLabel.h"
#include "UI/Components/EmptyStateView.h"
#include "UI/Components/FlowLayout.h"
#include "UI/Components/HoverAffordance.h"
#include "UI/Components/HoverButton.h"
#include "UI/Components/SectionHeader.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/StandardButton.h"
#include "UI/Components/SymbolView.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Timeline/TimelineChart.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLocale>
#include <QHideEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

const QString middleDot = QStringLiteral(" \u00B7 ");
constexpr int shownRepeats = 5;

QString shortTime(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(spacing);
    return layout;
}

// The shade's circle behind a row's symbol.
class EventIcon : public QWidget {
public:
    EventIcon(const QString& symbol, const PaletteColor& shade, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_shade(shade)
    {
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor shade = m_shade.in(this);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(shade, 0.14));
        p.drawEllipse(QRectF(rect()));
        const double side = Symbol::boxSide(15);
        Symbol::paint(p, QRectF(15 - side / 2, 15 - side / 2, side, side), m_symbol, shade);
    }

private:
    QString m_symbol;
    PaletteColor m_shade;
};

// An earlier time of the same event: a chip that highlights it.
class RepeatChip : public HoverButton {
public:
    RepeatChip(const QString& label, const PaletteColor& shade, QWidget* parent)
        : HoverButton(parent), m_shade(shade)
    {
        setText(label);
        setFont(Fonts::withTabularDigits(Fonts::system(TextStyle::footnote, QFont::Medium)));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setToolTip(QStringLiteral("Highlight on the chart"));
        setAccessibleName(QStringLiteral("Also at ") + QString(label).replace(middleDot, QStringLiteral(", ")));
        setAccessibleDescription(QStringLiteral("Highlights it on the chart"));
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelectedChip() const { return m_selected; }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()) + 14)), static_cast<int>(std::ceil(m.height() + 4)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        p.fillPath(Shapes::capsule(rect()), m_selected ? withOpacity(m_shade.resolve(a), 0.2) : SystemColor::tertiaryFill(a));
        p.setPen(SystemColor::primary(a));
        p.setFont(font());
        p.drawText(QRectF(rect()).adjusted(7, 0, -7, 0), Qt::AlignCenter, text());
    }

private:
    PaletteColor m_shade;
    bool m_selected = false;
};

// The range picker's segments.
class Segment : public HoverButton {
public:
    Segment(const QString& label, QWidget* parent) : HoverButton(parent)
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
        return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text()) + 24)), static_cast<int>(std::ceil(m.height() + 8)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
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
    explicit SegmentTrack(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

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
    *value = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(valueSize, QFont::DemiBold)),
                           ColorRoles::primary(), tile);
    (*value)->setElided(true);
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

TimelineEventRow::TimelineEventRow(const TimelineEventGroup& group, const std::optional<QString>& selectedEventID,
                                   const QDateTime& now, QWidget* parent)
    : Card(nullptr, 14, 14, parent), m_group(group), m_selected(selectedEventID)
{
    const TimelineEvent& lead = group.lead;
    const PaletteColor& shade = TimelineChart::shade(lead);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::xl);

    auto* times = new QWidget(content);
    times->setFixedWidth(70);
    auto* timeColumn = column(times, 2);
    timeColumn->setContentsMargins(Spacing::none, Spacing::hairline, Spacing::none, Spacing::none);
    auto* time = new TextLabel(shortTime(lead.start()), Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                               ColorRoles::primary(), times);
    time->setAlignment(Qt::AlignRight);
    timeColumn->addWidget(time);
    auto* day = new TextLabel(TimelineFormat::day(lead.start(), now), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), times);
    day->setAlignment(Qt::AlignRight);
    timeColumn->addWidget(day);
    timeColumn->addStretch(1);
    row->addWidget(times, 0, Qt::AlignTop);

    row->addWidget(new EventIcon(symbol(lead), shade, content), 0, Qt::AlignTop);

    auto* texts = new QWidget(content);
    auto* textColumn = column(texts, 6);
    m_title = new TextLabel(title(group), Fonts::system(TextStyle::headline, QFont::DemiBold), ColorRoles::primary(), texts);
    m_title->setWrapping(true);
    m_title->setAccessibleName(spokenSummary(group, now));
    m_title->setAccessibleDescription(QStringLiteral("Highlights it on the chart"));
    textColumn->addWidget(m_title);
    if (const QString explanation = lead.explanation(); !explanation.isEmpty()) {
        m_explanation = new TextLabel(explanation, Fonts::system(TextStyle::body), ColorRoles::primary(), texts);
        m_explanation->setWrapping(true);
        textColumn->addWidget(m_explanation);
    }
    if (const auto advice = lead.advice()) {
        m_advice = new TextLabel(*advice, Fonts::system(TextStyle::callout), ColorRoles::secondary(), texts);
        m_advice->setWrapping(true);
        textColumn->addWidget(m_advice);
    }
    auto* factRow = new QHBoxLayout;
    factRow->setSpacing(Spacing::xs);
    for (const QString& fact : lead.facts()) {
        auto* chip = new CapsuleLabel(fact, Fonts::withTabularDigits(Fonts::system(TextStyle::footnote, QFont::Medium)), ColorRoles::secondary(),
                                      [](Appearance a) { return SystemColor::tertiaryFill(a); }, 7, 2, texts);
        factRow->addWidget(chip, 0, Qt::AlignVCenter);
        m_facts << chip;
    }
    factRow->addStretch(1);
    if (const auto place = destination(lead)) {
        m_destination = new StandardButton(place->first, StandardButton::ControlSize::small, texts);
        connect(m_destination, &QAbstractButton::clicked, this,
                [this, to = place->second] { Q_EMIT openRequested(to); });
        factRow->addWidget(m_destination, 0, Qt::AlignVCenter);
    }
    textColumn->addLayout(factRow);

    if (!group.repeats.isEmpty()) {
        m_earlier = new QWidget(texts);
        auto* flow = new FlowLayout(m_earlier, 6);
        flow->addWidget(new TextLabel(QStringLiteral("Also"), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), m_earlier));
        for (qsizetype i = 0; i < group.repeats.size() && i < shownRepeats; ++i) {
            const TimelineEvent& repeat = group.repeats[i];
            auto* chip = new RepeatChip(repeatLabel(repeat, now), TimelineChart::shade(repeat), m_earlier);
            connect(chip, &QAbstractButton::clicked, this, [this, id = repeat.id()] { Q_EMIT selectRequested(id); });
            flow->addWidget(chip);
            m_repeatChips << chip;
        }
        if (group.repeats.size() > shownRepeats) {
            m_more = new TextLabel(QStringLiteral("and ") + QString::number(group.repeats.size() - shownRepeats)
                                       + QStringLiteral(" more"),
                                   Fonts::system(TextStyle::footnote), ColorRoles::secondary(), m_earlier);
            m_more->setToolTip(QStringLiteral("Every time is marked on the chart above."));
            flow->addWidget(m_more);
        }
        textColumn->addWidget(m_earlier);
    }
    row->addWidget(texts, 1);

    setContent(content);
    new HoverAffordance(this, 12);
    setSelectedEventID(selectedEventID);
}

void TimelineEventRow::setSelectedEventID(const std::optional<QString>& id)
{
    m_selected = id;
    for (qsizetype i = 0; i < m_repeatChips.size(); ++i)
        static_cast<RepeatChip*>(m_repeatChips[i])->setSelected(id == m_group.repeats[i].id());
    update();
}

bool TimelineEventRow::isSelected() const
{
    if (!m_selected)
        return false;
    if (*m_selected == m_group.lead.id())
        return true;
    for (const TimelineEvent& repeat : m_group.repeats)
        if (*m_selected == repeat.id())
            return true;
    return false;
}

void TimelineEventRow::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes here too.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TimelineEventRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    event->setAccepted(inside);
    if (inside)
        Q_EMIT selectRequested(m_group.lead.id());
}

void TimelineEventRow::paintEvent(QPaintEvent* event)
{
    Card::paintEvent(event);
    if (!isSelected())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(TimelineChart::shade(m_group.lead).in(this), 0.7), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12));
}

QString TimelineEventRow::title(const TimelineEventGroup& group)
{
    QString text = group.lead.title();
    if (!group.repeats.isEmpty())
        text += QStringLiteral(", ") + QString::number(group.repeats.size() + 1) + QStringLiteral(" times");
    return text;
}

QString TimelineEventRow::spokenSummary(const TimelineEventGroup& group, const QDateTime& now)
{
    const TimelineEvent& lead = group.lead;
    QStringList parts{shortTime(lead.start()) + QLatin1Char(' ') + TimelineFormat::day(lead.start(), now), title(group),
                      lead.explanation(), lead.advice().value_or(QString()), lead.facts().join(QStringLiteral(", "))};
    parts.removeAll(QString());
    // Parts that are sentences already end in a full stop: no second one.
    QString spoken;
    for (const QString& part : std::as_const(parts)) {
        if (!spoken.isEmpty())
            spoken += spoken.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
        spoken += part;
    }
    return spoken;
}

QString TimelineEventRow::symbol(const TimelineEvent& event)
{
    switch (event.kind()) {
    case TimelineEvent::Kind::slowdown:
        return event.slowdown()->isSevere() ? QStringLiteral("exclamationmark.octagon.fill") : QStringLiteral("tortoise.fill");
    case TimelineEvent::Kind::appGrowth: return QStringLiteral("chart.line.uptrend.xyaxis");
    case TimelineEvent::Kind::diskFilling: return QStringLiteral("internaldrive.fill");
    case TimelineEvent::Kind::spryloed: return QStringLiteral("bolt.fill");
    }
    return {};
}

std::optional<std::pair<QString, AppDestination>> TimelineEventRow::destination(const TimelineEvent& event)
{
    switch (event.kind()) {
    case TimelineEvent::Kind::slowdown:
    case TimelineEvent::Kind::appGrowth:
        return std::pair(QStringLiteral("See Memory Now"), AppDestination::of(SectionTab::memoryNow));
    case TimelineEvent::Kind::diskFilling:
        return std::pair(QStringLiteral("Open Storage"), AppDestination::of(SectionTab::storageCleanUp));
    case TimelineEvent::Kind::spryloed: return std::nullopt;
    }
    return std::nullopt;
}

QString TimelineEventRow::repeatLabel(const TimelineEvent& event, const QDateTime& now)
{
    QString label = shortTime(event.start()) + QLatin1Char(' ') + TimelineFormat::day(event.start(), now).toLower();
    const QStringList facts = event.facts();
    if (!facts.isEmpty())
        label += middleDot + facts.first();
    return label;
}

// MARK: - Page

TimelineView::TimelineView(TimelineEngine& engine, Preferences& preferences, const Clock& clock, QWidget* parent)
    : PageScrollArea(parent), m_engine(engine), m_preferences(preferences), m_clock(clock)
{
    QWidget* content = PageScrollArea::content();
    m_column = pageColumn();

    // The header with the range picker.
    auto* track = new SegmentTrack(content);
    auto* segments = new QHBoxLayout(track);
    segments->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    segments->setSpacing(Spacing::none);
    auto* group = new QButtonGroup(track);
    for (const auto range : TimelineEngine::allRanges()) {
        auto* segment = new Segment(range == TimelineEngine::Range::day ? QStringLiteral("24 Hours") : QStringLiteral("7 Days"), track);
        group->addButton(segment);
        segments->addWidget(segment);
        m_segments << segment;
        connect(segment, &QAbstractButton::clicked, this, [this, range] {
            m_engine.select(range);
            refreshRange(); // the engine decides; the picker shows what it holds
        });
    }
    track->setAccessibleName(QStringLiteral("Range"));
    m_header = new SectionHeader(QStringLiteral("Memory"), QStringLiteral("When this computer slowed down, and what was behind it."),
                                 track, content);
    m_column->addWidget(m_header);

    // The logging-off notice.
    auto* notice = new QWidget;
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    noticeRow->setSpacing(Spacing::l);
    noticeRow->addWidget(new SymbolView(QStringLiteral("pause.circle.fill"), 20, ColorRoles::of(Palette::warning), notice),
                         0, Qt::AlignVCenter);
    auto* noticeTexts = new QVBoxLayout;
    noticeTexts->setSpacing(Spacing::xxxs);
    noticeTexts->addWidget(new TextLabel(QStringLiteral("The pressure log is off"), Fonts::system(TextStyle::body, QFont::DemiBold),
                                         ColorRoles::primary(), notice));
    auto* noticeDetail = new TextLabel(
        QStringLiteral("The timeline is built from it, so new slowdowns won\u2019t appear until it\u2019s back on."),
        Fonts::system(TextStyle::callout), ColorRoles::secondary(), notice);
    noticeDetail->setWrapping(true);
    noticeTexts->addWidget(noticeDetail);
    noticeRow->addLayout(noticeTexts, 1);
    auto* turnOn = new StandardButton(QStringLiteral("Turn on"), StandardButton::ControlSize::regular, notice);
    connect(turnOn, &QAbstractButton::clicked, this, [this] { m_preferences.setLogPressureHistory(true); });
    noticeRow->addWidget(turnOn, 0, Qt::AlignVCenter);
    m_notice = card(notice, 16, 14);
    m_column->addWidget(m_notice);

    // Until the first report.
    m_progress = new QWidget(content);
    auto* progressColumn = column(m_progress, 0);
    progressColumn->setContentsMargins(0, 40, 0, 40);
    auto* busy = new QProgressBar(m_progress);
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
    const QList<std::pair<QString, double>> tileSpecs{{QStringLiteral("Slowdowns"), TextStyle::title},
                                                      {QStringLiteral("Under pressure"), TextStyle::title},
                                                      {QStringLiteral("Biggest app under pressure"), TextStyle::subtitle}};
    for (const auto& [tileTitle, size] : tileSpecs) {
        TextLabel* value = nullptr;
        TextLabel* caption = nullptr;
        QWidget* tile = summaryTile(tileTitle, size, &value, &caption);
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
    m_eventColumn = column(m_events, 10);
    m_eventColumn->addWidget(new SectionLabel(QStringLiteral("What happened"), m_events));
    m_column->addWidget(m_events);

    m_emptyState = card(new EmptyStateView(QStringLiteral("checkmark.circle"), QStringLiteral("Nothing slowed this computer down"),
                                           QStringLiteral("Slowdowns show up here with their cause: memory running out, "
                                                          "swapping to the disk, an app growing fast, or the disk filling up."),
                                           Palette::normal),
                        16, 14);
    m_column->addWidget(m_emptyState);
    m_column->addStretch(1);

    connect(&m_engine, &TimelineEngine::reportChanged, this, &TimelineView::refresh);
    connect(&m_engine, &TimelineEngine::rangeChanged, this, &TimelineView::refresh);
    connect(&m_preferences, &Preferences::logPressureHistoryChanged, this, &TimelineView::refreshNotice);
    refresh();
}

void TimelineView::select(const QString& eventID)
{
    if (m_selected == eventID)
        m_selected.reset();
    else
        m_selected = eventID;
    for (TimelineEventRow* row : std::as_const(m_rows))
        row->setSelectedEventID(m_selected);
    if (m_chart)
        m_chart->setSelectedEventID(m_selected);
}

void TimelineView::refresh()
{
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
    for (qsizetype i = 0; i < m_segments.size() && i < ranges.size(); ++i)
        m_segments[i]->setChecked(ranges[i] == m_engine.range());
}

void TimelineView::refreshSummary(const TimelineReport& report, TimelineEngine::Range range)
{
    m_headline->setText(headline(report, range));
    m_detail->setText(detail(report));
    m_tiles->setVisible(report.watchedDuration > 0);

    const QList<Slowdown> slowdowns = report.slowdowns();
    const bool severe = std::any_of(slowdowns.begin(), slowdowns.end(), [](const Slowdown& s) { return s.isSevere(); });
    m_tileValues[0]->setText(QString::number(slowdowns.size()));
    m_tileValues[0]->setColorRole(severe ? ColorRoles::of(Palette::critical)
                                         : slowdowns.isEmpty() ? ColorRoles::primary() : ColorRoles::of(Palette::warning));
    m_tileValues[1]->setText(pressuredPercent(report));
    m_tileCaptions[1]->setText(TimelineFormat::duration(report.pressuredDuration));
    m_tileValues[2]->setText(report.mainApp.value_or(QStringLiteral("None")));
    for (TextLabel* caption : std::as_const(m_tileCaptions))
        caption->setVisible(!caption->text().isEmpty());
}

void TimelineView::refreshEvents(const TimelineReport& report)
{
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const TimelineEventGroup& group : TimelineEventGroup::group(report.events)) {
        auto* row = new TimelineEventRow(group, m_selected, m_clock.now(), m_events);
        connect(row, &TimelineEventRow::selectRequested, this, &TimelineView::select);
        connect(row, &TimelineEventRow::openRequested, this, &TimelineView::openRequested);
        m_eventColumn->addWidget(row);
        m_rows << row;
    }
    m_events->setVisible(!report.events.isEmpty());
    m_emptyState->setVisible(report.events.isEmpty() && report.watchedDuration > 0);
}

void TimelineView::showEvent(QShowEvent* event)
{
    PageScrollArea::showEvent(event);
    if (m_follow)
        return;
    m_engine.refresh();
    m_follow = m_engine.follow(this);
}

void TimelineView::hideEvent(QHideEvent* event)
{
    PageScrollArea::hideEvent(event);
    if (event->spontaneous())
        return; // minimised: still the page on screen
    delete m_follow;
}

QString TimelineView::headline(const TimelineReport& report, TimelineEngine::Range range)
{
    if (report.watchedDuration <= 0)
        return QStringLiteral("Nothing recorded yet");
    const qsizetype n = report.slowdowns().size();
    const QString count = n == 0 ? QStringLiteral("No slowdowns in ")
        : n == 1                 ? QStringLiteral("1 slowdown in ")
                                 : QString::number(n) + QStringLiteral(" slowdowns in ");
    return count + TimelineChart::rangeWords(range);
}

QString TimelineView::detail(const TimelineReport& report)
{
    if (report.watchedDuration <= 0)
        return QStringLiteral("Sprylo takes a reading once a minute while it runs. Check back in a little while.");
    const QString watched = TimelineFormat::duration(report.watchedDuration);
    if (report.pressuredDuration > 0) {
        QString text = QStringLiteral("Memory was under pressure for ") + TimelineFormat::duration(report.pressuredDuration)
            + QStringLiteral(" of the ") + watched + QStringLiteral(" Sprylo was watching");
        if (report.mainApp)
            text += QStringLiteral(", with ") + *report.mainApp + QStringLiteral(" the biggest app most of that time");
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
    const double percent = report.watchedDuration > 0 ? report.pressuredDuration / report.watchedDuration * 100.0 : 0;
    return TimelineFormat::wholePercent(percent) + QLatin1Char('%');
}

} // namespace sprylo
