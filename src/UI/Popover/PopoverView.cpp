#include "UI/Popover/PopoverView.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/PressureColors.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Memory/HistoryChartView.h"
#include "UI/Memory/ProcessListView.h"
#include "UI/Popover/GaugeTipCard.h"
#include "UI/Popover/PopoverTiles.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

using namespace PopoverTiles;

PopoverView::PopoverView(GaugeImage gaugeImage, TileHover::Schedule hoverSchedule, ProcessListView::Sources processes,
                         QWidget* parent)
    : QWidget(parent)
    , m_gaugeImage(std::move(gaugeImage))
    , m_hover(new TileHover(std::move(hoverSchedule), this))
{
    setFixedWidth(width);
    m_column = column(this, 12, QMargins(16, 16, 16, 16));

    m_live = new QWidget(this);
    auto* live = column(m_live, 12);
    live->addWidget(buildHeader());
    live->addWidget(buildTiles());
    live->addWidget(buildVitals());
    m_chart = new HistoryChartView({}, PressureLevel::normal, 44, true, 120, m_live);
    live->addWidget(card(m_chart, 11, 12));
    m_processes = new ProcessListView({}, 4, 0, QStringLiteral("Using the most memory"), false, 8, {}, std::move(processes),
                                      m_live);
    m_processes->reserveRows(); // the popover keeps its height as the rows come in
    Card* processCard = card(m_processes, 11, 12);
    processCard->layout()->setContentsMargins(3, 11, 3, 11); // the rows reach 8 points further out
    live->addWidget(processCard);
    m_column->addWidget(m_live);

    m_reading = new QWidget(this);
    m_reading->setMinimumHeight(200);
    auto* reading = column(m_reading, 8);
    reading->addStretch(1);
    m_spinner = new ActivitySpinner(16, m_reading);
    reading->addWidget(m_spinner, 0, Qt::AlignHCenter);
    reading->addWidget(
        new TextLabel(QStringLiteral("Reading memory…"), Fonts::system(TextStyle::callout), ColorRoles::secondary(), m_reading),
        0, Qt::AlignHCenter);
    reading->addStretch(1);
    m_reading->setAccessibleName(QStringLiteral("Reading memory…"));
    m_column->addWidget(m_reading);

    m_actionArea = new QWidget(this);
    m_actionLayout = column(m_actionArea, 6);
    m_column->addWidget(m_actionArea);
    m_footer = buildFooter();
    m_column->addWidget(m_footer);

    // The explanation floats over the rows under the tiles.
    auto* explanation = new Explanation(this);
    m_explanation = explanation;
    m_explanationTitle = explanation->title;
    m_explanationText = explanation->text;
    m_explanation->hide();
    connect(m_hover, &TileHover::explainedChanged, this, &PopoverView::renderExplanation);
    // The popover is a window of its own: it draws its own focus ring.
    new FocusRing(this);

    setInputs({});
}

PopoverView::~PopoverView() = default;

QWidget* PopoverView::buildHeader()
{
    auto* header = new QWidget(m_live);
    auto* line = row(header, 11, QMargins(0, 0, 0, 2));
    auto* gaugeBox = new QWidget(header);
    gaugeBox->setFixedSize(44, 42);
    m_headerGauge = new InstrumentGauge(0, ColorRoles::of(Palette::normal), QString(), QStringLiteral("Memory pressure"),
                                        QString(), 4, true, false, InstrumentGauge::Style::compact, gaugeBox);
    m_headerGauge->setGeometry(0, 0, 40, 40);
    m_badge = new DiskBadge(gaugeBox);
    m_badge->move(40 - 16 + 3, 40 - 16 + 2);
    m_badge->hide();
    line->addWidget(gaugeBox, 0, Qt::AlignTop);
    m_headerText = new QWidget(header);
    auto* words = column(m_headerText, 2);
    m_statusTitle = new TextLabel(QString(), Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary(), m_headerText);
    words->addWidget(m_statusTitle);
    m_statusDetail = new TextLabel(QString(), Fonts::system(TextStyle::caption + 0.5), ColorRoles::secondary(), m_headerText);
    m_statusDetail->setWrapping(true);
    words->addWidget(m_statusDetail);
    line->addWidget(m_headerText, 1, Qt::AlignTop);
    return header;
}

QWidget* PopoverView::buildTiles()
{
    m_panel = new QWidget(m_live);
    auto* line = row(m_panel, 8);
    for (const Tile which : {Tile::memory, Tile::swap, Tile::disk}) {
        auto* stat = new MiniStat(m_panel);
        // The memory tile is 120 wide; the others share the rest, whatever their text.
        if (which == Tile::memory)
            stat->setFixedWidth(120);
        else
            stat->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(stat, which == Tile::memory ? 0 : 1);
        connect(stat, &TileButton::hoverChanged, this, [this, which](bool in) {
            if (in)
                m_hover->enter(which);
            else
                m_hover->leave(which);
        });
        connect(stat, &QAbstractButton::clicked, this, [this, stat] { Q_EMIT openRequested(stat->content.destination); });
        m_tiles.insert(which, stat);
    }
    return m_panel;
}

QWidget* PopoverView::buildVitals()
{
    m_vitals = new QWidget(m_live);
    auto* line = row(m_vitals, 10);
    const QFont font = Fonts::withTabularDigits(Fonts::system(TextStyle::footnote));
    const auto reading = [&](const QString& symbol, TextLabel*& text, const QString& tip) {
        auto* box = new QWidget(m_vitals);
        auto* parts = row(box, 4);
        parts->addWidget(new SymbolView(symbol, 11, ColorRoles::secondary(), box));
        text = new TextLabel(QString(), font, ColorRoles::secondary(), box);
        parts->addWidget(text);
        box->setToolTip(tip);
        return box;
    };
    line->addStretch(1);
    m_cpu = reading(QStringLiteral("cpu"), m_cpuText, QStringLiteral("How busy all the cores were over the last two seconds."));
    line->addWidget(m_cpu);
    m_vitalsDot = new TextLabel(QStringLiteral("·"), Fonts::system(TextStyle::footnote), ColorRoles::tertiary(), m_vitals);
    line->addWidget(m_vitalsDot);
    m_chip = reading(QStringLiteral("thermometer.medium"), m_chipText, QStringLiteral("The hottest sensor on the chip."));
    line->addWidget(m_chip);
    line->addStretch(1);
    return m_vitals;
}

QWidget* PopoverView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* line = row(footer, 4, QMargins(0, 2, 0, 0));
    const ColorRole label = ColorRoles::primary(0.8);
    auto* open = new FooterButton(QStringLiteral("macwindow"), QStringLiteral("Open Sprylo"), label, footer);
    open->setToolTip(QStringLiteral("Open Sprylo (Ctrl+O)"));
    open->setAccessibleName(QStringLiteral("Open Sprylo"));
    connect(open, &QAbstractButton::clicked, this, [this] { Q_EMIT openRequested(AppDestination::home); });
    line->addWidget(open);
    line->addStretch(1);
    auto* update = new FooterButton(QStringLiteral("arrow.down.circle.fill"), QString(), ColorRoles::of(Palette::accentText),
                                    footer);
    update->setToolTip(QStringLiteral("A new version of Sprylo is available"));
    connect(update, &QAbstractButton::clicked, this, &PopoverView::updateRequested);
    line->addWidget(update);
    auto* settings = new FooterButton(QStringLiteral("gearshape"), QString(), label, footer);
    settings->setToolTip(QStringLiteral("Settings"));
    settings->setAccessibleName(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [this] { Q_EMIT openRequested(AppDestination::settings); });
    line->addWidget(settings);
    auto* quit = new FooterButton(QStringLiteral("power"), QString(), label, footer);
    quit->setToolTip(QStringLiteral("Quit Sprylo"));
    quit->setAccessibleName(QStringLiteral("Quit Sprylo"));
    connect(quit, &QAbstractButton::clicked, this, &PopoverView::quitRequested);
    line->addWidget(quit);
    m_open = open;
    m_update = update;
    m_settings = settings;
    m_quit = quit;

    // The popover is a window of its own: its shortcuts hold while it is open.
    const auto shortcut = [this](QKeySequence keys, QAbstractButton* button) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, button, &QAbstractButton::click);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), open);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), settings);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), quit);
    return footer;
}

void PopoverView::setInputs(const Inputs& in)
{
    m_inputs = in;

    // The first-run tip, above everything; it fades out when dismissed.
    bool madeControls = false;
    if (in.showsGaugeTip && !m_tip) {
        m_tip = new GaugeTipCard(m_gaugeImage, this);
        connect(m_tip, &GaugeTipCard::dismissed, this, &PopoverView::gaugeTipDismissed);
        m_column->insertWidget(0, m_tip);
        madeControls = true;
    } else if (!in.showsGaugeTip && m_tip) {
        GaugeTipCard* tip = std::exchange(m_tip, nullptr);
        if (Appearance::of(this).reduceMotion() || !isVisible()) {
            delete tip;
        } else {
            auto* fade = new QGraphicsOpacityEffect(tip);
            tip->setGraphicsEffect(fade);
            auto* animation = new QPropertyAnimation(fade, "opacity", tip);
            animation->setDuration(180);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->setStartValue(1.0);
            animation->setEndValue(0.0);
            connect(animation, &QAbstractAnimation::finished, tip, &QObject::deleteLater);
            animation->start();
        }
    }

    const bool hasSnapshot = in.snapshot.has_value();
    m_live->setVisible(hasSnapshot);
    m_reading->setVisible(!hasSnapshot);
    if (hasSnapshot) {
        const MemorySnapshot& s = *in.snapshot;
        const Status st = PopoverRules::status(s, in.volume);
        m_headerGauge->setFraction(s.pressurePercent / 100.0);
        m_headerGauge->setColor(ColorRoles::of(PressureColors::of(s.pressureLevel)));
        m_headerGauge->setValue(QString::number(std::lround(s.pressurePercent)) + QLatin1Char('%'));
        static_cast<DiskBadge*>(m_badge)->color = st.color;
        m_badge->setVisible(st.isAboutDisk);
        m_badge->update();
        m_statusTitle->setText(st.title);
        m_statusDetail->setText(st.detail);
        m_headerText->setAccessibleName(st.title + QStringLiteral(". ") + st.detail);
        renderTiles();

        const QString vitals = PopoverRules::vitalsText(in.cpuPercent, in.chipCelsius);
        m_vitals->setVisible(!vitals.isEmpty());
        const bool cpu = vitals.startsWith(QLatin1String("CPU"));
        const bool chip = vitals.contains(QLatin1String("Chip"));
        if (cpu)
            m_cpuText->setText(QStringLiteral("CPU %1%").arg(std::lround(*in.cpuPercent)));
        if (chip)
            m_chipText->setText(QStringLiteral("Chip %1 °C").arg(std::lround(*in.chipCelsius)));
        m_cpu->setVisible(cpu);
        m_chip->setVisible(chip);
        m_vitalsDot->setVisible(cpu && chip);
        m_vitals->setAccessibleName(vitals);

        m_chart->setHistory(in.history, s.pressureLevel);
        m_processes->setNotes(in.processNotes);
        m_processes->setGroups(in.groups);
    } else {
        m_hover->reset();
    }
    const QWidget* actionBefore = m_actionControl;
    renderAction();
    if (madeControls || m_actionControl != actionBefore)
        orderTabs();

    static_cast<FooterButton*>(m_update)->setText(in.pendingUpdate ? QStringLiteral("Update to ") + *in.pendingUpdate : QString());
    m_update->setVisible(in.pendingUpdate.has_value());
    m_update->updateGeometry();
}

void PopoverView::renderTiles()
{
    const MemorySnapshot& s = *m_inputs.snapshot;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        auto* stat = static_cast<MiniStat*>(it.value());
        const bool shown = it.key() != Tile::disk || m_inputs.volume.has_value();
        stat->setVisible(shown);
        if (shown)
            stat->setContent(PopoverRules::tile(it.key(), s, m_inputs.activity, m_inputs.volume));
    }
    if (m_hover->explained())
        renderExplanation();
}

void PopoverView::renderAction()
{
    const Inputs& in = m_inputs;
    const Action kind = PopoverRules::action(in);
    // Rebuilt only when what it shows changes: the sampler reports every second.
    QString key = QString::number(int(kind));
    switch (kind) {
    case Action::spryloNow:
        key += in.spryloNowReason->title + in.spryloNowReason->detail + in.spryloNowReason->action
            + QString::number(int(in.snapshot ? in.snapshot->pressureLevel : PressureLevel::warning));
        if (PopoverRules::showsDiskRow(in))
            key += QStringLiteral("|disk") + QString::number(in.volume->availableBytes)
                + QString::number(DiskSpaceRule::isCritical(*in.volume));
        break;
    case Action::attention:
        key += in.attention->title + PopoverRules::attentionSecondLine(*in.attention) + in.attention->symbolName;
        break;
    case Action::clearable: key += QString::number(in.clearableBytes) + QString::number(in.canClearSafely); break;
    case Action::none: break;
    }
    if (key == m_actionKey)
        return;
    m_actionKey = key;
    delete m_actionControl;
    delete m_diskRow;
    m_actionControl = nullptr;
    m_diskRow = nullptr;

    switch (kind) {
    case Action::spryloNow: {
        auto* button = new SpryloNowButton(*in.spryloNowReason, in.snapshot ? in.snapshot->pressureLevel : PressureLevel::warning,
                                           m_actionArea);
        connect(button, &QAbstractButton::clicked, this, &PopoverView::spryloNowRequested);
        m_actionControl = button;
        if (PopoverRules::showsDiskRow(in)) {
            const VolumeCapacity& v = *in.volume;
            const bool critical = DiskSpaceRule::isCritical(v);
            TileButton* disk = quietRow(critical ? QStringLiteral("Disk is almost full") : QStringLiteral("Disk space is low"),
                                        ByteFormat::diskBytes(v.availableBytes) + QStringLiteral(" free"),
                                        QStringLiteral("internaldrive.fill"), critical ? Palette::critical : Palette::warning,
                                        QStringLiteral("Opens Storage in Sprylo"), m_actionArea);
            connect(disk, &QAbstractButton::clicked, this,
                    [this] { Q_EMIT openRequested(AppDestination::of(SectionTab::storageCleanUp)); });
            m_diskRow = disk;
        }
        break;
    }
    case Action::attention: {
        const Attention attention = *in.attention;
        TileButton* button = attentionRow(attention, m_actionArea);
        connect(button, &QAbstractButton::clicked, this,
                [this, destination = attention.destination] { Q_EMIT openRequested(destination); });
        m_actionControl = button;
        break;
    }
    case Action::clearable: {
        const bool safely = in.canClearSafely;
        TileButton* clear = quietRow(ByteFormat::diskBytes(in.clearableBytes) + QStringLiteral(" of caches to clear"),
                                     QStringLiteral("no download"), QStringLiteral("arrow.clockwise"), Palette::reclaim,
                                     safely ? QStringLiteral("Lists the caches to review before anything moves")
                                            : QStringLiteral("Opens Storage in Sprylo"),
                                     m_actionArea);
        connect(clear, &QAbstractButton::clicked, this, [this, safely] {
            if (safely)
                Q_EMIT clearSafelyRequested();
            else
                Q_EMIT openRequested(AppDestination::of(SectionTab::storageCleanUp));
        });
        m_actionControl = clear;
        break;
    }
    case Action::none: break;
    }
    if (m_actionControl)
        m_actionLayout->addWidget(m_actionControl);
    if (m_diskRow)
        m_actionLayout->addWidget(m_diskRow);
    m_actionArea->setVisible(m_actionControl != nullptr);
}

void PopoverView::orderTabs()
{
    // A control joins the Tab chain at its end when it is made: the tip and
    // the action row, made after the footer, would come last. The parts in
    // the order they are drawn, each part's controls in the order they were made.
    QList<QWidget*> stops;
    for (QWidget* part : {static_cast<QWidget*>(m_tip), m_live, m_actionArea, m_footer}) {
        if (!part)
            continue;
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !part->isAncestorOf(w))
                continue;
            bool inside = false; // reached through a stop that holds it
            for (QWidget* stop : std::as_const(stops))
                inside = inside || stop->isAncestorOf(w);
            if (!inside)
                stops << w;
        }
    }
    if (stops.isEmpty())
        return;
    // Chained from the view itself, so the first stop is the one the window
    // starts at: the chain is a ring, and ordering the stops among
    // themselves alone could leave the footer where Tab begins. The view
    // takes Tab only for as long as the order is set.
    const Qt::FocusPolicy own = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(this, stops.first());
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    setFocusPolicy(own);
}

QWidget* PopoverView::tileButton(Tile which) const
{
    return m_tiles.value(which);
}

PopoverView::TileContent PopoverView::shownTile(Tile which) const
{
    return static_cast<MiniStat*>(m_tiles.value(which))->content;
}

QString PopoverView::explanationText() const
{
    return m_explanation->isVisible() ? m_explanationText->text() : QString();
}

QString PopoverView::shownVitals() const
{
    return m_vitals->isVisibleTo(this) ? m_vitals->accessibleName() : QString();
}

void PopoverView::renderExplanation()
{
    const std::optional<Tile> which = m_hover->explained();
    if (!which || !m_inputs.snapshot) {
        m_explanation->hide();
        return;
    }
    m_explanationTitle->setText(PopoverRules::tile(*which, *m_inputs.snapshot, m_inputs.activity, m_inputs.volume).label);
    m_explanationText->setText(PopoverRules::explanation(*which, m_inputs.volume));
    placeExplanation();
    m_explanation->show();
    m_explanation->raise();
}

void PopoverView::placeExplanation()
{
    const QRect panel(m_panel->mapTo(this, QPoint(0, 0)), m_panel->size());
    const int h = m_explanation->layout()->totalHeightForWidth(panel.width());
    m_explanation->setGeometry(panel.left(), panel.bottom() + 1 + 6, panel.width(), h);
}

void PopoverView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_explanation->isVisible())
        placeExplanation();
}

bool PopoverView::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        const bool handled = QWidget::event(event);
        Q_EMIT contentResized();
        return handled;
    }
    return QWidget::event(event);
}

} // namespace sprylo
