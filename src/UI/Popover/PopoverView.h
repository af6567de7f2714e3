#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/ProcessGroup.h"
#include "Services/AppDestination.h"
#include "SpryloNow/ProcessNote.h"
#include "SpryloNow/SpryloNowReason.h"
#include "Storage/VolumeCapacity.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Popover/TileHover.h"

#include <QHash>
#include <QImage>
#include <QList>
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
// in through setInputs(), so the live popover and previews share it.
class PopoverView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 360;

    // The one thing the popover asks the user to look at.
    struct Attention {
        QString title;
        std::optional<QString> subtitle;
        QString symbolName;
        const PaletteColor* color = &Palette::warning;
        int otherCount = 0; // further items of the same kind behind this one
        AppDestination destination;
        bool operator==(const Attention&) const = default;
    };

    struct Inputs {
        std::optional<MemorySnapshot> snapshot;
        MemoryActivity activity;
        QList<double> history;
        QList<ProcessGroup> groups;
        std::optional<VolumeCapacity> volume;
        uint64_t clearableBytes = 0;
        bool canClearSafely = false; // the clearable row starts the check-up rather than opening Storage
        std::optional<Attention> attention;
        std::optional<QString> pendingUpdate;
        std::optional<SpryloNowReason> spryloNowReason;
        QHash<int32_t, ProcessNote> processNotes;
        std::optional<double> cpuPercent;
        std::optional<double> chipCelsius;
        bool showsGaugeTip = false;
    };

    using Tile = PopoverTile;

    // The header's sentence.
    struct Status {
        QString title;
        QString detail;
        bool isAboutDisk = false;
        const PaletteColor* color = &Palette::normal;
        bool operator==(const Status&) const = default;
    };
    static Status status(const MemorySnapshot& snapshot, const std::optional<VolumeCapacity>& volume);

    // One tile's content. A null colour is the slot's default: the primary
    // text colour for the value, the secondary for the detail and, at
    // opacity 0.6, for the meter.
    struct TileContent {
        QString label;
        QString value;
        const PaletteColor* valueColor = nullptr;
        QString detail;
        const PaletteColor* detailColor = nullptr;
        double meterFraction = 0;
        const PaletteColor* meterColor = nullptr;
        QString accessibilityLabel;
        QString accessibilityHint;
        AppDestination destination;
        bool operator==(const TileContent&) const = default;
    };
    static TileContent tile(Tile tile, const MemorySnapshot& snapshot, const MemoryActivity& activity,
                            const std::optional<VolumeCapacity>& volume);
    static QString explanation(Tile tile, const std::optional<VolumeCapacity>& volume);
    // "12%", "Under 1%"; a disk of no size is all free.
    static QString percentFree(const VolumeCapacity& volume);
    static double usedFraction(const VolumeCapacity& volume);
    // The disk-space rule's colour: critical, low, else normal.
    static const PaletteColor& diskColor(const VolumeCapacity& volume);

    // The processor line: shown once a reading is high, with every reading there is.
    static bool showsVitals(std::optional<double> cpuPercent, std::optional<double> chipCelsius);
    static QString vitalsText(std::optional<double> cpuPercent, std::optional<double> chipCelsius);

    enum class Action { none, spryloNow, attention, clearable };
    static Action action(const Inputs& inputs);
    // The disk row under the one-click fix: present while the disk is low.
    static bool showsDiskRow(const Inputs& inputs);
    static QString attentionSecondLine(const Attention& attention);

    // `gaugeImage` draws the tray gauge for the first-run tip.
    using GaugeImage = std::function<QImage(PressureLevel level, double loadPercent, Appearance appearance)>;
    explicit PopoverView(GaugeImage gaugeImage, TileHover::Schedule hoverSchedule = {}, QWidget* parent = nullptr);
    ~PopoverView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The parts, for tests and the host.
    TextLabel* statusTitle() const { return m_statusTitle; }
    TextLabel* statusDetail() const { return m_statusDetail; }
    QWidget* diskBadge() const { return m_badge; }
    InstrumentGauge* headerGauge() const { return m_headerGauge; }
    QWidget* tileButton(Tile tile) const;
    TileContent shownTile(Tile tile) const;
    MeterBar* tileMeter(Tile tile) const;
    TileHover* hover() const { return m_hover; }
    // The explanation floating under the tiles; hidden when none.
    QWidget* explanationView() const { return m_explanation; }
    QString explanationText() const;
    QWidget* vitalsRow() const { return m_vitals; }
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
    QWidget* m_open;
    QWidget* m_update;
    QWidget* m_settings;
    QWidget* m_quit;
};

} // namespace sprylo
