#pragma once

#include "Core/VolumeCapacity.h"
#include "SpryloNow/SpryloNowEngine.h"
#include "UI/Components/Widgets/ResultPage.h"

#include <optional>

class QAbstractButton;

namespace sprylo {

class PressureDropGauge;
class QuitAppsList;
class ResultFigures;
class TextLabel;

// What a finished run of the one-click fix achieved: the pressure dial
// swinging from before to after, a headline counting up the memory given
// back, the explanation, memory pressure and memory in use before and
// after, the applications quit or left open, a note on those that stayed
// open, a warning when the startup disk is nearly full, and "Done".
// Animated, it plays a short staged sequence when it comes on screen and,
// for a result that gave memory back, "lands" (the headline pops and the
// dial's tip glows); otherwise, and under reduce motion, it shows the final
// state at once. Its shell is the result page the check-up shows too.
class SpryloResultView : public ResultPage {
    Q_OBJECT
public:
    SpryloResultView(const SpryloRun& run, const std::optional<VolumeCapacity>& volume,
                     const QList<SpryloNowEngine::ClosedApp>& closedApps, const QList<SpryloNowEngine::LeftOpen>& leftOpen,
                     bool animated, QWidget* parent = nullptr, const SpryloNowEngine::StillRunning& stillRunning = {});
    ~SpryloResultView() override;

    static QString headline(const SpryloRun& run, double counting);
    static QString explanation(const SpryloRun& run, const QList<SpryloNowEngine::LeftOpen>& leftOpen,
                               const SpryloNowEngine::StillRunning& stillRunning = {});
    // What became of the applications that did not quit, beside the busy
    // ones: empty when every asked one quit.
    static QString stayedOpenText(const SpryloRun& run, const SpryloNowEngine::StillRunning& stillRunning);
    // Memory really came back while applications quit: the headline counts it up.
    static bool counts(const SpryloRun& run);
    // How full the startup disk is, in whole percent, when it is low on
    // free space; absent otherwise.
    static std::optional<int> fullDiskPercent(const std::optional<VolumeCapacity>& volume);

    void markReopened(const QString& bundleURL);

    TextLabel* stayedOpenNote() const { return m_note; }

Q_SIGNALS:
    void openStorageRequested();
    void reopenRequested(const sprylo::SpryloNowEngine::ClosedApp& app);

private:
    void addDiskWarning(const std::optional<VolumeCapacity>& volume);

    PressureDropGauge* m_gauge;
    ResultFigures* m_comparison;
    QuitAppsList* m_list = nullptr;
    TextLabel* m_note = nullptr;
    QWidget* m_disk = nullptr;
};

} // namespace sprylo
