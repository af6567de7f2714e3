#pragma once

#include "CheckUp/CheckUpEngine.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class CheckUpProgressView;
class CheckUpResultView;
class CheckUpReviewView;

// The check-up's content, chosen by the engine's phase: the loading view
// while idle or loading, the review, the progress while it runs and the
// result. It keeps no state of its own and asks the user only what the
// check-up needs answered before the engine acts (busy applications,
// emptying the Trash).
class CheckUpView : public QWidget {
    Q_OBJECT
public:
    CheckUpView(CheckUpEngine& engine, bool animated, bool isPage, QWidget* parent = nullptr);

    // The loading view's lines by scope.
    static QString loadingSubtitle(CheckUpScope scope);

    QWidget* content() const { return m_content; }
    CheckUpReviewView* review() const;
    CheckUpProgressView* progress() const;
    CheckUpResultView* result() const;
    // The one button Return presses on the content shown: the start button
    // of the review, "Done" of the result (or of the empty review); none
    // while loading or running.
    QAbstractButton* defaultButton() const;
    bool pressDefault();
    // Asks before emptying the Trash, then has the engine empty it.
    void emptyTrash();

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refreshProgress();
    QWidget* loadingView(CheckUpScope scope);

    CheckUpEngine& m_engine;
    bool m_animated;
    bool m_stale = false; // a change came while the window was gone from the screen
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    std::optional<CheckUpEngine::Phase> m_shownPhase;
    std::optional<CheckUpScope> m_shownScope;
};

} // namespace sprylo
