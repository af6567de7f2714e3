/*
 * Shows one screen for the engine's current phase and swaps it when phase, scope or plan changes.
 * Engine signals take two paths: rebuild() replaces m_content, while refreshProgress() and the
 * Trash handler push new values into the screen already there. The accessors find out which screen
 * is up by casting m_content, so they return null for the others. m_shownPhase and m_shownScope
 * remember what was last built, which lets repeated signals pass without a new screen. While the
 * window is hidden a change is only marked in m_stale, and showEvent() catches up.
 */
#include "UI/CheckUp/CheckUpView.h"

#include "UI/CheckUp/CheckUpHeader.h"
#include "UI/CheckUp/CheckUpProgressView.h"
#include "UI/CheckUp/CheckUpResultView.h"
#include "UI/CheckUp/CheckUpReviewView.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/AlertPresenter.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/StorageQuestions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace sprylo {

QString CheckUpView::loadingSubtitle(CheckUpScope scope)
{
    return scope == CheckUpScope::caches ? QStringLiteral("Finding caches you can clear.")
                                         : QStringLiteral("Looking this computer over.");
}

CheckUpView::CheckUpView(CheckUpEngine& engine, bool animated, bool isPage, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_animated(animated)
{
    m_layout = new QVBoxLayout(this);
    // Rendered alone (previews), the content keeps a width of its own.
    if (isPage)
        m_layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    else {
        // With the fixed width of 500, side margins of 28 leave 444 for the content.
        m_layout->setContentsMargins(28, 40, 28, Spacing::page);
        setFixedWidth(500);
    }
    connect(&m_engine, &CheckUpEngine::phaseChanged, this, &CheckUpView::rebuild);
    connect(&m_engine, &CheckUpEngine::scopeChanged, this, &CheckUpView::rebuild);
    connect(&m_engine, &CheckUpEngine::stepsChanged, this, &CheckUpView::refreshProgress);
    connect(&m_engine, &CheckUpEngine::currentStepChanged, this, &CheckUpView::refreshProgress);
    connect(&m_engine.storage().trashRuns(), &TrashRunController::runChanged, this, &CheckUpView::refreshProgress);
    connect(&m_engine, &CheckUpEngine::resultChanged, this, &CheckUpView::rebuild);
    connect(&m_engine, &CheckUpEngine::planChanged, this, [this] {
        if (m_engine.phase() == CheckUpEngine::Phase::reviewing) {
            // Phase and scope are unchanged here, so without this reset rebuild() would return
            // early and keep the old plan's rows. The reset also outlasts a rebuild put off by a
            // hidden window.
            m_shownPhase.reset(); // a new plan under review: a new review
            rebuild();
        }
    });
    // Updates the result view in place, since rebuild() skips a result that is already on screen.
    // On other screens result() is null and nothing happens.
    auto trash = [this] {
        if (CheckUpResultView* view = result())
            view->setTrash(m_engine.emptied(), m_engine.isEmptyingTrash());
    };
    connect(&m_engine, &CheckUpEngine::emptiedChanged, this, trash);
    connect(&m_engine, &CheckUpEngine::isEmptyingTrashChanged, this, trash);
    // The first build runs even though the window may not be visible yet, because the deferral in
    // rebuild() applies only once there is content.
    rebuild();
}

CheckUpReviewView* CheckUpView::review() const
{
    return qobject_cast<CheckUpReviewView*>(m_content.data());
}

CheckUpProgressView* CheckUpView::progress() const
{
    return qobject_cast<CheckUpProgressView*>(m_content.data());
}

CheckUpResultView* CheckUpView::result() const
{
    return qobject_cast<CheckUpResultView*>(m_content.data());
}

QAbstractButton* CheckUpView::defaultButton() const
{
    if (CheckUpReviewView* view = review())
        return view->defaultButton();
    if (CheckUpResultView* view = result())
        return view->doneButton();
    return nullptr;
}

bool CheckUpView::pressDefault()
{
    // A button that is disabled or hidden isn't clicked, and false tells the caller that the key
    // press was not used.
    QAbstractButton* button = defaultButton();
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

// The widget is returned without a parent; rebuild() adds it to m_layout, which gives it one.
QWidget* CheckUpView::loadingView(CheckUpScope scope)
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(18);
    column->addWidget(new CheckUpHeader(scope, loadingSubtitle(scope), std::nullopt, view));
    auto* waiting = new QWidget(view);
    auto* centred = new QVBoxLayout(waiting);
    centred->setContentsMargins(Spacing::none, 40, Spacing::none, 40);
    centred->setSpacing(Spacing::m);
    centred->addWidget(new ActivitySpinner(24, waiting), 0, Qt::AlignHCenter);
    auto* note = new TextLabel(QStringLiteral("Nothing changes until you choose."), Fonts::system(TextStyle::callout),
                               ColorRoles::secondary(), waiting);
    note->setAlignment(Qt::AlignHCenter);
    centred->addWidget(note, 0, Qt::AlignHCenter);
    waiting->setAccessibleName(QStringLiteral("Looking this computer over. Nothing changes until you choose."));
    column->addWidget(waiting);
    // Takes up the spare height, so the header and spinner stay at the top.
    column->addStretch(1);
    return view;
}

void CheckUpView::showEvent(QShowEvent* event)
{
    // The base class runs first, then a change missed while hidden is built. rebuild() clears
    // m_stale itself.
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

void CheckUpView::rebuild()
{
    // The window is closing (or being taken down with the page open): the
    // screen is made again when it shows, not into a tree being dismantled.
    if (m_content && !window()->isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const CheckUpEngine::Phase phase = m_engine.phase();
    // Idle shows the loading view too: both are one screen.
    const CheckUpEngine::Phase screen = phase == CheckUpEngine::Phase::idle ? CheckUpEngine::Phase::loading : phase;
    // The phase can turn to done before the result is there. That first pass records done but
    // leaves no content; when resultChanged follows, phase and scope still match, and only this
    // flag lets the result view be built.
    const bool resultChanged = screen == CheckUpEngine::Phase::done && !result() && m_engine.result();
    // Both remembered values are unset before the first build and so match nothing. Once a result
    // view is up, further resultChanged signals end here.
    if (m_shownPhase == screen && m_shownScope == m_engine.scope() && !resultChanged)
        return;
    m_shownPhase = screen;
    m_shownScope = m_engine.scope();
    // The screen that was shown goes at once; the object itself once the
    // call that replaced it (perhaps one of its own signals) has returned.
    if (m_content) {
        m_content->hide();
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    // Cleared by hand because deleteLater() leaves the old object alive for now, and the QPointer
    // would still lead review(), progress() and result() to it.
    m_content = nullptr;
    // A screen with a default button takes the focus as it arrives, wherever
    // in the window the last one left it (a click on Start leaves it on the page).
    const bool focusInWindow = !QApplication::focusWidget() || window()->isAncestorOf(QApplication::focusWidget());
    switch (screen) {
    case CheckUpEngine::Phase::idle:
    // Idle was mapped to loading above, so both cases lead to the same view.
    case CheckUpEngine::Phase::loading: m_content = loadingView(m_engine.scope()); break;
    case CheckUpEngine::Phase::reviewing: {
        auto* view = new CheckUpReviewView(m_engine);
        connect(view, &CheckUpReviewView::closeRequested, this, &CheckUpView::closeRequested);
        m_content = view;
        break;
    }
    case CheckUpEngine::Phase::running: m_content = new CheckUpProgressView(m_engine.scope()); break;
    case CheckUpEngine::Phase::done:
        // Without a result m_content stays null and the function returns below, leaving the page
        // empty until resultChanged arrives.
        if (const auto& r = m_engine.result()) {
            auto* view = new CheckUpResultView(*r, m_engine.emptied(), m_engine.isEmptyingTrash(), m_engine.storage().volume(),
                                               m_animated);
            connect(view, &CheckUpResultView::doneRequested, this, &CheckUpView::closeRequested);
            connect(view, &CheckUpResultView::emptyTrashRequested, this, &CheckUpView::emptyTrash);
            // The engine answers through a callback that may come after this view has been
            // replaced, hence the QPointer. The URL is copied because app is only a reference for
            // the length of the signal. If the application did not open, the row stays as it was.
            connect(view, &CheckUpResultView::reopenRequested, this,
                    [this, view = QPointer<CheckUpResultView>(view)](const SpryloNowEngine::ClosedApp& app) {
                        m_engine.reopen(app, [view, url = app.bundleURL](bool opened) {
                            if (opened && view)
                                view->markReopened(url);
                        });
                    });
            m_content = view;
        }
        break;
    }
    if (!m_content)
        return;
    m_layout->addWidget(m_content);
    if (isVisible())
        m_content->show(); // at once, so its buttons answer the keys from now on
    // Only a button that could be pressed right now gets the focus; the loading and progress
    // screens have none, so the focus stays where it is.
    if (isVisible() && focusInWindow)
        if (QAbstractButton* button = defaultButton(); button && button->isVisible() && button->isEnabled())
            button->setFocus(Qt::OtherFocusReason);
    // A new progress view knows only its scope, so it is given the current steps here instead of
    // waiting for the next signal. For other screens this does nothing.
    refreshProgress();
    // The new content fades in over a quarter of a second, unless motion is reduced.
    if (m_animated && !Appearance::of(this).reduceMotion() && isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(m_content);
        m_content->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", m_content);
        fade->setDuration(250);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        // The effect is dropped at the end so the content is painted directly again. With
        // m_content as context, the connection ends if the screen is replaced in mid-fade; the
        // animation is its child and goes with it.
        connect(fade, &QPropertyAnimation::finished, m_content, [content = m_content] {
            if (content)
                content->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void CheckUpView::refreshProgress()
{
    // Called for several signals in any phase, and does nothing unless the progress view is up. A
    // Trash run the engine does not own is passed as nullopt, so it isn't shown as part of this
    // check-up.
    if (CheckUpProgressView* view = progress())
        view->setRun(m_engine.steps(), m_engine.currentStep(), int(m_engine.selectedApps().size()),
                     int(m_engine.selectedUpdaters().size()),
                     m_engine.ownsTrashRun() ? m_engine.storage().trashRuns().run() : std::nullopt);
}

void CheckUpView::emptyTrash()
{
    // The question the Trash's own page asks, asked here before the engine
    // acts, about the Trash as it stands.
    m_engine.storage().whenTrashRead([self = QPointer<CheckUpView>(this)] {
        // The read may finish after this view is gone.
        if (!self)
            return;
        // No plan means no question and no emptying. The plan the user agrees to is the same one
        // handed to the commit, so the answer and the action refer to the same contents.
        const std::optional<StorageEngine::EmptyPlan> plan = self->m_engine.prepareEmptyTrash();
        if (!plan || !StorageQuestions::agreesToEmpty(*plan))
            return;
        self->m_engine.commitEmptyTrash(*plan);
    });
}

} // namespace sprylo
