#pragma once

#include "UI/Memory/ProcessListView.h"
#include "UI/Popover/PopoverRules.h"
#include "UI/Popover/TileHover.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace sprylo {

class ActivitySpinner;
class MeterBar;
class GaugeTipCard;
class HistoryChartView;
class InstrumentGauge;
class ProcessListView;
class TextLabel;

// The tray popover's layout: a 360-pixel column that states the computer's
// condition in one sentence, three instrument tiles (memory pressure, swap,
// free disk) that open their page and explain themselves when hovered, the
// processor line, two minutes of pressure, the applications using the most
// memory, one action and the footer. It holds no engine: every value comes
// in through setInputs(), so the live popover and previews share it; what
// each part shows is decided by PopoverRules, and drawn by PopoverTiles.
class PopoverView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 360;

    using Attention = PopoverRules::Attention;
    using Inputs = PopoverRules::Inputs;
    using Tile = PopoverTile;
    using Status = PopoverRules::Status;
    using TileContent = PopoverRules::TileContent;
    using Action = PopoverRules::Action;

    // `gaugeImage` draws the tray gauge for the first-run tip.
    using GaugeImage = std::function<QImage(PressureLevel level, double loadPercent, Appearance appearance)>;
    // `processes`: what the process list's quit needs of the desktop.
    explicit PopoverView(GaugeImage gaugeImage, TileHover::Schedule hoverSchedule = {},
                         ProcessListView::Sources processes = ProcessListView::Sources::system(nullptr), QWidget* parent = nullptr);
    ~PopoverView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The parts, for tests and the host.
    TextLabel* statusTitle() const { return m_statusTitle; }
    QWidget* diskBadge() const { return m_badge; }
    InstrumentGauge* headerGauge() const { return m_headerGauge; }
    QWidget* tileButton(Tile tile) const;
    TileContent shownTile(Tile tile) const;
    TileHover* hover() const { return m_hover; }
    // The explanation floating under the tiles; hidden when none.
    QWidget* explanationView() const { return m_explanation; }
    QString explanationText() const;
    QString shownVitals() const;
    QWidget* readingIndicator() const { return m_reading; }
    HistoryChartView* chart() const { return m_chart; }
    ProcessListView* processList() const { return m_processes; }
    // The action area's one control (null when it is empty), and the disk row under the fix.
    QWidget* actionControl() const { return m_actionControl; }
    QWidget* diskRow() const { return m_diskRow; }
    GaugeTipCard* gaugeTip() const { return m_tip; }
    QWidget* openButton() const { return m_open; }
    QWidget* updateButton() const { return m_update; }
    QWidget* settingsButton() const { return m_settings; }
    QWidget* quitButton() const { return m_quit; }

Q_SIGNALS:
    void openRequested(sprylo::AppDestination destination);
    void spryloNowRequested();
    void clearSafelyRequested();
    void updateRequested();
    void gaugeTipDismissed();
    void quitRequested();
    // The content's height may have changed (the window follows it).
    void contentResized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildTiles();
    QWidget* buildVitals();
    QWidget* buildFooter();
    void renderTiles();
    void renderAction();
    // Puts the controls in the Tab chain in the order they are drawn.
    void orderTabs();
    void renderExplanation();
    void placeExplanation();

    GaugeImage m_gaugeImage;
    Inputs m_inputs;
    QVBoxLayout* m_column;
    GaugeTipCard* m_tip = nullptr;
    QWidget* m_live;
    QWidget* m_reading;
    ActivitySpinner* m_spinner;
    InstrumentGauge* m_headerGauge;
    QWidget* m_badge;
    TextLabel* m_statusTitle;
    TextLabel* m_statusDetail;
    QWidget* m_headerText;
    QWidget* m_panel;
    QHash<Tile, QWidget*> m_tiles;
    TileHover* m_hover;
    QWidget* m_explanation;
    TextLabel* m_explanationTitle;
    TextLabel* m_explanationText;
    QWidget* m_vitals;
    QWidget* m_cpu;
    QWidget* m_vitalsDot;
    QWidget* m_chip;
    TextLabel* m_cpuText;
    TextLabel* m_chipText;
    HistoryChartView* m_chart;
    ProcessListView* m_processes;
    QWidget* m_actionArea;
    QVBoxLayout* m_actionLayout;
    QWidget* m_actionControl = nullptr;
    QWidget* m_diskRow = nullptr;
    QString m_actionKey;
    QWidget* m_footer;
    QWidget* m_open;
    QWidget* m_update;
    QWidget* m_settings;
    QWidget* m_quit;
};

} // namespace sprylo
