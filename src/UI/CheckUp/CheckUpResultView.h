#pragma once

#include "CheckUp/CheckUpResult.h"
#include "Core/VolumeCapacity.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Components/Widgets/ResultPage.h"

#include <QList>
#include <QPointer>

#include <optional>

class QAbstractButton;
class QHBoxLayout;

namespace sprylo {

class PressureDropGauge;
class QuitAppsList;
class ResultFigures;
class SymbolView;

// What a finished check-up changed: a headline that says the space moved
// to the Trash (or the memory given back) as measured, from its first
// frame, one sentence about it,
// the figures behind it, the applications quit or left open, what was left
// undone, and, when anything went to the Trash, the last step: emptying it.
// Its shell (the entrance, the headline, "Done") is the result page the
// one-click fix shows too.
class CheckUpResultView : public ResultPage {
    Q_OBJECT
public:
    CheckUpResultView(const CheckUpResult& result, const std::optional<TrashBinController::Emptied>& emptied,
                      bool isEmptyingTrash, const std::optional<VolumeCapacity>& volume, bool animated, QWidget* parent = nullptr);
    ~CheckUpResultView() override;

    // The emptying of the Trash moved on: the trash step and the sentence
    // change in place; the entrance is not played again.
    void setTrash(const std::optional<TrashBinController::Emptied>& emptied, bool isEmptyingTrash);
    void markReopened(const QString& bundleURL);

    // Texts, as pure functions of the result.
    static QString headline(const CheckUpResult& result);
    static QString explanation(const CheckUpResult& result, const std::optional<TrashBinController::Emptied>& emptied);
    static QStringList problems(const CheckUpResult& result);
    static uint64_t memoryGivenBack(const CheckUpResult& result);
    static bool appsHandled(const CheckUpResult& result);
    // The headline tells an amount (moved bytes or memory given back), and
    // lands with a pop once the page has come in.
    static bool counts(const CheckUpResult& result);

    PressureDropGauge* gauge() const { return m_gauge; }
    SymbolView* symbol() const { return m_symbol; }
    // The figures card's rows as read aloud, in order.
    QStringList figureLines() const;
    QWidget* problemsCard() const { return m_problems; }
    QWidget* trashStep() const { return m_trashStep; }
    QAbstractButton* emptyTrashButton() const { return m_emptyButton; }

Q_SIGNALS:
    void emptyTrashRequested();
    void reopenRequested(const sprylo::SpryloNowEngine::ClosedApp& app);

private:
    // The gauge when applications quit, else a symbol.
    static QWidget* makePicture(const CheckUpResult& result);
    void addFigures();
    void addApps();
    void addProblems();
    void addTrashStep();
    void fillTrashStep();

    CheckUpResult m_result;
    std::optional<TrashBinController::Emptied> m_emptied;
    bool m_isEmptyingTrash;
    std::optional<VolumeCapacity> m_volume;
    PressureDropGauge* m_gauge = nullptr;
    SymbolView* m_symbol = nullptr;
    ResultFigures* m_figures = nullptr;
    QWidget* m_figuresCard = nullptr;
    QuitAppsList* m_apps = nullptr;
    QWidget* m_problems = nullptr;
    QWidget* m_trashStep = nullptr;
    QWidget* m_trashContent = nullptr;
    QHBoxLayout* m_trashRow = nullptr;
    QPointer<QAbstractButton> m_emptyButton;
};

} // namespace sprylo
