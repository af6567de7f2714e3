#pragma once

#include "Core/VolumeCapacity.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/SpryloNow/SpryloResultView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QAbstractButton>

class QVBoxLayout;

namespace sprylo {

class SpryloItemRow;

// The one-click fix's content, following the engine's phase: the plan to
// tick (choosing), progress while the ticked applications quit (running),
// and the result (done). Changes the engine only through its operations.
class SpryloNowView : public QWidget {
    Q_OBJECT
public:
    SpryloNowView(SpryloNowEngine& engine, const std::optional<VolumeCapacity>& volume, bool animated, QWidget* parent = nullptr);

    // The main button's caption and the footnote under it, for the ticked items.
    static QString quitLabel(const QList<SpryloPlan::Item>& ticked);
    static QString footnote(const QList<SpryloPlan::Item>& ticked, uint64_t tickedBytes);

    // What shows now (for tests and previews).
    QWidget* body() const { return m_body; }
    QList<SpryloItemRow*> rows() const { return m_rows; }
    QAbstractButton* quitButton() const { return m_quit; }
    TextLabel* footnoteLabel() const { return m_footnote; }
    SpryloResultView* resultView() const { return m_result; }
    int dividerCount() const { return m_dividers; }

    // The main button's action: asks about busy ticked items, then runs.
    void confirmAndRun();

    // The one button Return presses on the screen shown: the main button
    // while choosing, "Done" on the result; none while running.
    QAbstractButton* defaultButton() const;
    // Presses it when it can be pressed; whether it was.
    bool pressDefault();

Q_SIGNALS:
    void closeRequested();
    void openStorageRequested();

private:
    void rebuild();
    QWidget* choosingBody();
    QWidget* runningBody();
    QWidget* doneBody();
    void selectionChanged();
    bool confirmBusyApps();

    SpryloNowEngine& m_engine;
    std::optional<VolumeCapacity> m_volume;
    bool m_animated;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QList<SpryloItemRow*> m_rows;
    QPointer<QAbstractButton> m_quit;
    QPointer<TextLabel> m_footnote;
    QPointer<SpryloResultView> m_result;
    int m_dividers = 0;
    std::optional<SpryloNowEngine::Phase::Kind> m_shownPhase;
};

} // namespace sprylo
