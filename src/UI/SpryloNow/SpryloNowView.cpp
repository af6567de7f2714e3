/*
 * Shows the screen that fits the engine's phase: choosing applications, waiting while they quit,
 * or the result. The engine holds the plan, the selection and the phase. Ticks and buttons call
 * into it, and its signals come back here, where a change of phase replaces the whole body through
 * rebuild() and a change of selection only updates the existing rows, button and footnote. The
 * quit button goes through confirmAndRun(), which asks about busy applications before it starts
 * the run.
 */
#include "UI/SpryloNow/SpryloNowView.h"

#include "Core/ByteFormat.h"
#include "UI/Components/Widgets/AccessibleTraits.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/SpryloNow/BusyAppsAlert.h"
#include "UI/SpryloNow/SpryloItemRow.h"
#include "UI/SpryloNow/SpryloNowWidgets.h"
#include "UI/SpryloNow/SpryloResultView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace sprylo {

// The verb is "Relaunch" only when each ticked item is to be relaunched: three such items give
// "Relaunch 3 apps", while a mix gives "Quit 3 apps". The empty list has to be handled first,
// since all_of() is true for it and would lead to "Relaunch 0 apps".
QString SpryloNowView::quitLabel(const QList<SpryloPlan::Item>& ticked)
{
    if (ticked.isEmpty())
        return QStringLiteral("Choose apps to quit");
    const bool allRelaunch = std::all_of(ticked.begin(), ticked.end(),
                                         [](const SpryloPlan::Item& i) { return i.action == SpryloPlan::Action::relaunch; });
    const QString verb = allRelaunch ? QStringLiteral("Relaunch ") : QStringLiteral("Quit ");
    return ticked.size() == 1 ? verb + QStringLiteral("1 app") : verb + QString::number(ticked.size()) + QStringLiteral(" apps");
}

// The figure is worded as an upper bound, "up to", because the amount that really comes back is
// known only after the run.
QString SpryloNowView::footnote(const QList<SpryloPlan::Item>& ticked, uint64_t tickedBytes)
{
    if (ticked.isEmpty())
        return QStringLiteral("Tick the apps you\u2019re done with.");
    return (ticked.size() == 1 ? QStringLiteral("It holds") : QStringLiteral("They hold")) + QStringLiteral(" up to ")
        + ByteFormat::bytes(tickedBytes) + QStringLiteral(". Sprylo then measures how much memory actually came back.");
}

SpryloNowView::SpryloNowView(SpryloNowEngine& engine, const std::optional<VolumeCapacity>& volume, bool animated, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_volume(volume)
    , m_animated(animated)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    connect(&engine, &SpryloNowEngine::phaseChanged, this, &SpryloNowView::rebuild);
    // Only the choosing screen draws the plan, so a new plan in another phase must not rebuild,
    // and thereby restart, what is on show.
    connect(&engine, &SpryloNowEngine::planChanged, this, [this] {
        if (m_engine.phase().kind == SpryloNowEngine::Phase::Kind::choosing)
            rebuild();
    });
    // Updates in place and does not rebuild, so a row keeps the keyboard focus while it is being
    // ticked.
    connect(&engine, &SpryloNowEngine::selectionChanged, this, &SpryloNowView::selectionChanged);
    // The result's lists can arrive after its phase (previews set them in turn).
    auto refreshDone = [this] {
        if (m_engine.phase().kind == SpryloNowEngine::Phase::Kind::done)
            rebuild();
    };
    connect(&engine, &SpryloNowEngine::closedAppsChanged, this, refreshDone);
    connect(&engine, &SpryloNowEngine::leftOpenChanged, this, refreshDone);
    connect(&engine, &SpryloNowEngine::stillRunningChanged, this, refreshDone);
    rebuild();
}

// The result's "Done" comes before the quit button. There may be neither, as during a run, so
// callers have to check for null.
QAbstractButton* SpryloNowView::defaultButton() const
{
    if (m_result)
        return m_result->doneButton();
    return m_quit;
}

bool SpryloNowView::pressDefault()
{
    QAbstractButton* button = defaultButton();
    // isVisible() is true only when the parents are shown as well, which is why rebuild() shows a
    // new body at once. False tells the caller that nothing was pressed.
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

void SpryloNowView::rebuild()
{
    const auto phase = m_engine.phase().kind;
    // False on the first build, when no phase has been shown yet, and when the same phase is
    // rebuilt, for instance because a list of the result arrived late. Neither case fades in.
    const bool phaseChanged = m_shownPhase && *m_shownPhase != phase;
    m_shownPhase = phase;
    // The rows belong to the body deleted below, so the list must not keep pointers to them.
    // choosingBody() also relies on finding it empty when it places dividers.
    m_rows.clear();
    m_dividers = 0;
    // A screen rebuilt under the keyboard's focus hands it on to its own
    // default button, so Return keeps working on what replaced it.
    QWidget* focused = QApplication::focusWidget();
    // Has to be read before the body is deleted, because the focused widget goes with it.
    const bool hadFocus = m_body && focused && m_body->isAncestorOf(focused);
    // Deleting the old body also takes it out of the layout, so the new one is the only body
    // there.
    delete m_body;
    switch (phase) {
    case SpryloNowEngine::Phase::Kind::choosing: m_body = choosingBody(); break;
    case SpryloNowEngine::Phase::Kind::running: m_body = runningBody(); break;
    case SpryloNowEngine::Phase::Kind::done: m_body = doneBody(); break;
    }
    m_layout->addWidget(m_body);
    // Shown now rather than on the next pass of the event loop, so that
    // its default button can be pressed at once.
    if (isVisible())
        m_body->show();
    // The result arrives with the focus on "Done", wherever in the window
    // the run left the focus (a run started by a click leaves it on the page).
    const bool resultArrived = phaseChanged && phase == SpryloNowEngine::Phase::Kind::done && isVisible()
        && (!QApplication::focusWidget() || window()->isAncestorOf(QApplication::focusWidget()));
    // The focus moves in two cases: it was inside the old body, or the result has just arrived
    // while this window, or nothing at all, had the focus. A focus in another window is left
    // alone.
    if (hadFocus || resultArrived) {
        if (QAbstractButton* button = defaultButton(); button && button->isVisible())
            button->setFocus(Qt::OtherFocusReason);
    }
    // A new phase fades in, unless motion is reduced.
    if (phaseChanged && !Appearance::of(this).reduceMotion()) {
        // Starts at zero before it is attached, so the new body is not drawn once at full strength
        // before the fade.
        auto* effect = new QGraphicsOpacityEffect(m_body);
        effect->setOpacity(0);
        m_body->setGraphicsEffect(effect);
        // A child of the body, so a rebuild in the middle of the fade ends the animation along
        // with the body it was fading.
        auto* fade = new QVariantAnimation(m_body);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(250);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        // With the effect as context, the connection ends when the effect is deleted.
        connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
        // Removing the effect also deletes it, and the body paints directly again. The body is
        // captured by value because m_body may point to another one later.
        connect(fade, &QVariantAnimation::finished, m_body, [body = m_body] { body->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Has three forms: a spinner while there is no plan yet, a message for a plan without items, and
// otherwise the list with its button and footnote. Only the last form creates the button and the
// footnote.
QWidget* SpryloNowView::choosingBody()
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xxl);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::s);
    auto* bolt = new SymbolView(QStringLiteral("bolt.fill"), 20, ColorRoles::of(Palette::warning), body);
    header->addWidget(bolt);
    auto* title = new TextLabel(QStringLiteral("Sprylo Now"), Fonts::system(TextStyle::title2, QFont::DemiBold),
                                ColorRoles::primary(), body);
    title->setAccessibleName(QStringLiteral("Sprylo Now"));
    AccessibleTraits::markAsHeading(title);
    header->addWidget(title);
    header->addWidget(new InfoButton(QStringLiteral("Quits the apps you tick, so their memory comes back. Each app quits normally "
                                                    "and can ask to save your work. Apps that look busy are never ticked for you."),
                                     QStringLiteral("Sprylo Now"), 13, body));
    header->addStretch(1);
    column->addLayout(header);

    const std::optional<SpryloPlan>& plan = m_engine.plan();
    if (!plan) {
        auto* waiting = new QHBoxLayout;
        waiting->setContentsMargins(0, 30, 0, 30);
        waiting->addStretch(1);
        waiting->addWidget(new Spinner(20, body));
        waiting->addStretch(1);
        column->addLayout(waiting);
    } else if (plan->items.isEmpty()) {
        column->addWidget(
            card(new EmptyStateView(QStringLiteral("checkmark.circle"), QStringLiteral("Nothing to give back right now"),
                                    QStringLiteral("No large app is sitting unused, so there\u2019s nothing worth quitting."),
                                    Palette::normal),
                 16, 14));
    } else {
        // Fetched once for all rows and used just for their icons. An application missing from it
        // by now keeps its row, without an icon.
        const QHash<int32_t, RunningApp> running = m_engine.runningApplications();
        auto* list = new QWidget;
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        rows->setSpacing(Spacing::none);
        for (const SpryloPlan::Item& item : plan->items) {
            const auto app = running.constFind(item.app.pid);
            auto* row = new SpryloItemRow(item, m_engine.selection().contains(item.app.pid),
                                          app != running.constEnd() ? app->icon : std::nullopt, list);
            // Only the pid is captured, so the handler depends on neither the loop variable nor
            // the plan it came from.
            connect(row, &SpryloItemRow::toggled, this, [this, pid = item.app.pid](bool on) { m_engine.setSelected(pid, on); });
            // A divider goes before each row except the first, so three rows have two dividers.
            if (!m_rows.isEmpty()) {
                auto* divider = new Divider(1.0, list);
                divider->setInset(44);
                rows->addWidget(divider);
                ++m_dividers;
            }
            rows->addWidget(row);
            m_rows << row;
        }
        column->addWidget(card(list, 6, 14));

        auto* footer = new QVBoxLayout;
        footer->setSpacing(Spacing::s);
        // Created without text, as is the footnote; selectionChanged() fills in both.
        auto* quit = new PrimaryButton(QString(), body, PrimaryButton::ControlSize::large);
        quit->setFont(Fonts::system(TextStyle::headline, QFont::DemiBold));
        quit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(quit, &QAbstractButton::clicked, this, &SpryloNowView::confirmAndRun);
        m_quit = quit;
        footer->addWidget(quit);
        auto* note = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), body);
        note->setWrapping(true);
        note->setAlignment(Qt::AlignHCenter);
        m_footnote = note;
        footer->addWidget(note);
        column->addLayout(footer);
        // Must come after the rows, the button and the footnote are stored in their members, since
        // it works on those.
        selectionChanged();
    }
    // Takes up the spare height, so the content stays at the top.
    column->addStretch(1);
    return body;
}

QWidget* SpryloNowView::runningBody()
{
    // The button went with the deleted body. Without one, defaultButton() has nothing to offer
    // during the run and selectionChanged() stops early.
    m_quit = nullptr;
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 50, 0, 50);
    column->setSpacing(Spacing::xxl);
    column->addWidget(new Spinner(32, body), 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("Quitting apps"), Fonts::system(TextStyle::title3, QFont::DemiBold),
                                ColorRoles::primary(), body);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* note = new TextLabel(QStringLiteral("If an app asks to save your work, answer it and Sprylo carries on."),
                               Fonts::system(TextStyle::body), ColorRoles::secondary(), body);
    note->setWrapping(true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    return body;
}

QWidget* SpryloNowView::doneBody()
{
    m_quit = nullptr;
    // A done phase that carries no run is shown as a default one, so the result view has something
    // to display.
    const SpryloRun run = m_engine.phase().run.value_or(SpryloRun());
    auto* result = new SpryloResultView(run, m_volume, m_engine.closedApps(), m_engine.leftOpen(), m_animated, this,
                                        m_engine.stillRunning());
    connect(result, &SpryloResultView::doneRequested, this, &SpryloNowView::closeRequested);
    connect(result, &SpryloResultView::openStorageRequested, this, &SpryloNowView::openStorageRequested);
    // The answer to reopen() may come after this result view has been replaced. The QPointer is
    // then null and the answer is dropped; a failed reopen is dropped too, which leaves the row's
    // button in place.
    connect(result, &SpryloResultView::reopenRequested, this,
            [this, view = QPointer<SpryloResultView>(result)](const SpryloNowEngine::ClosedApp& app) {
                m_engine.reopen(app, [view, url = app.bundleURL](bool opened) {
                    if (opened && view)
                        view->markReopened(url);
                });
            });
    m_result = result;
    return result;
}

// Copies the engine's selection to the screen, whether the change came from a tick here or from
// elsewhere.
void SpryloNowView::selectionChanged()
{
    const QSet<int32_t>& selection = m_engine.selection();
    for (SpryloItemRow* row : std::as_const(m_rows)) {
        const bool on = selection.contains(row->item().app.pid);
        if (row->isSelected() != on) {
            // Without the block, setting the tick would emit toggled() and send the same change
            // back to the engine.
            const QSignalBlocker block(row);
            row->setSelected(on);
        }
    }
    // Outside the list of applications there is no button or footnote to update.
    if (!m_quit)
        return;
    const QList<SpryloPlan::Item> ticked = m_engine.selectedItems();
    m_quit->setText(quitLabel(ticked));
    // Worked out again after each new text, because the size hint belongs to the text and font now
    // set.
    m_quit->setMinimumHeight(m_quit->sizeHint().height() + 6);
    // With nothing ticked the button is disabled, which also makes pressDefault() return false.
    m_quit->setEnabled(!ticked.isEmpty());
    if (m_footnote)
        m_footnote->setText(footnote(ticked, m_engine.selectedBytes()));
}

// True means the run may go ahead. If the user keeps the busy applications open, they are unticked
// and the answer is false: with A, B and C ticked and B busy, A and C stay selected and nothing is
// quit until the button is pressed again.
bool SpryloNowView::confirmBusyApps()
{
    QList<SpryloPlan::Item> busy;
    for (const SpryloPlan::Item& item : m_engine.selectedItems())
        if (item.busy)
            busy << item;
    if (busy.isEmpty() || BusyAppsAlert::quitAnyway(busy))
        return true;
    // A copy is edited and handed back in one call, so the engine gets a single new selection
    // however many applications are removed.
    QSet<int32_t> selection = m_engine.selection();
    for (const SpryloPlan::Item& item : std::as_const(busy))
        selection.remove(item.app.pid);
    m_engine.setSelection(selection);
    return false;
}

void SpryloNowView::confirmAndRun()
{
    // The empty test comes first because confirmBusyApps() answers true when nothing is ticked,
    // which would start a run with nothing to quit.
    if (m_engine.selectedItems().isEmpty() || !confirmBusyApps())
        return;
    m_engine.run();
}

} // namespace sprylo
