/*
 * Shows the state of the app update check and lists the updates found, each with a button that
 * hands it to the engine. The engine owns the state: the card starts checks, and the engine's
 * change signal leads back to a refresh of the summary, spinner, button and rows. Rows are rebuilt
 * only when the result differs from the one last shown. Showing the card can also start a check,
 * if the preference allows it and there is no result yet.
 */
#include "UI/Apps/AppUpdatesCard.h"

#include "Apps/AppUpdateChecker.h"
#include "Apps/AppsEngine.h"
#include "Core/CountText.h"
#include "Services/Preferences.h"
#include "UI/Apps/SymbolTile.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace sprylo {

namespace {

} // namespace

// The engine is used by reference in the connections and in each refresh, so it must outlive the
// card.
AppUpdatesCard::AppUpdatesCard(AppsEngine& engine, Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_preferences(preferences)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    column->setSpacing(Spacing::l);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::l);
    header->addWidget(
        new SymbolTile(QStringLiteral("arrow.down.app"), 32, 8, 14, ColorRoles::primary(), ColorRoles::of(Palette::tile), this),
        0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Spacing::xxxs);
    titles->addWidget(
        new InfoTitle(QStringLiteral("App updates"), infoText(), Fonts::system(TextStyle::headline, QFont::DemiBold), this));
    m_summary = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    m_summary->setWrapping(true);
    titles->addWidget(m_summary);
    header->addLayout(titles, 1);
    header->addSpacing(Spacing::s);
    m_spinner = new ActivitySpinner(16, this);
    header->addWidget(m_spinner, 0, Qt::AlignTop);
    m_button = new StandardButton(QString(), StandardButton::ControlSize::small, this);
    header->addWidget(m_button, 0, Qt::AlignTop);
    m_spinner->standIn(m_button, QStringLiteral("Checking for updates"));
    column->addLayout(header);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_listLayout->setSpacing(Spacing::none);
    m_list->setVisible(false); // shown once a check found updates
    column->addWidget(m_list);

    connect(m_button, &QAbstractButton::clicked, this, [this] { m_engine.checkForAppUpdates(); });
    connect(&m_engine, &AppsEngine::changed, this, &AppUpdatesCard::refresh);
    // The summary and the button are created without text; this first refresh fills them from the
    // engine's present state, so it has to come after all widgets exist.
    refresh();
}

QString AppUpdatesCard::infoText()
{
    return QStringLiteral("Sprylo asks where each app came from: its Flatpak remote, the Debian archive, the snap store, "
                          "or the update feed the app names, and sends nothing about you. Only apps that update through "
                          "Flatpak, the Debian archive, snap or a feed of the kind Sparkle publishes can be checked. Each "
                          "app is updated the way it was installed; Sprylo doesn’t download anything.");
}

// Picks one sentence for the engine's state, from the least known to the most: checking, no
// result, all answered, none answered, then a mix. A running check comes first, so it hides an
// earlier result. As an example of a mix, 4 checked without updates, 2 failed and 1 not yet
// checked end in "are up to date, but 2 couldn’t be checked and 1 isn’t checked yet."
QString AppUpdatesCard::summary() const
{
    if (m_engine.isCheckingUpdates())
        return QStringLiteral("Asking each app’s update source…");
    const auto& updates = m_engine.updates();
    if (!updates)
        return QStringLiteral("See which apps have a newer version.");
    // Only the apps the last check answered for are counted: one whose
    // source couldn't be read, or one installed since, is said, never
    // counted as up to date.
    const auto& check = m_engine.updateCheck();
    // A result can be present without the record of its check; then the apps that can be checked
    // are counted, with no failures and none outstanding.
    const int checked = check ? check->checkedCount : AppUpdateChecker::checkableCount(m_engine.apps(), m_engine.sources().updates);
    const qsizetype failed = check ? check->failures.size() : 0;
    const int notYet = check ? check->notCheckedCount(m_engine.apps(), m_engine.sources().updates) : 0;
    if (failed == 0 && notYet == 0) {
        if (updates->isEmpty())
            return checked == 1 ? QStringLiteral("The one app Sprylo can check is up to date.")
                                : QStringLiteral("All %1 apps Sprylo can check are up to date.").arg(checked);
        return QStringLiteral("%1 of %2 %3.")
            .arg(updates->size())
            .arg(CountText::of(checked, QStringLiteral("app")))
            .arg(updates->size() == 1 ? QStringLiteral("has an update") : QStringLiteral("have an update"));
    }
    // The branch above has taken the case of no failures, so `failed` is at least 1 here and the
    // sentence can't speak of none of 0 apps.
    if (checked == 0 && notYet == 0)
        return failed == 1 ? QStringLiteral("The app couldn’t be checked.")
                           : QStringLiteral("None of the %1 apps could be checked.").arg(failed);

    // "2 couldn’t be checked and 1 isn’t checked yet"; with nothing checked
    // before it, the first count names its apps.
    QStringList unanswered;
    // The answer depends on the order of calls, because the lambda looks at the list as it stands:
    // only the first count, made while the list is empty, can name its apps. Failures therefore
    // have to be added before the apps not checked yet.
    const auto count = [checked, &unanswered](qsizetype n) {
        return unanswered.isEmpty() && checked == 0 ? CountText::of(n, QStringLiteral("app")) : QString::number(n);
    };
    if (failed > 0)
        unanswered << count(failed) + QStringLiteral(" couldn’t be checked");
    if (notYet > 0)
        unanswered << count(notYet) + (notYet == 1 ? QStringLiteral(" isn’t checked yet") : QStringLiteral(" aren’t checked yet"));
    const QString rest = unanswered.join(QStringLiteral(" and ")) + QLatin1Char('.');
    // With nothing checked there is no first half to join, and `rest` is a full sentence because
    // its first count named the apps.
    if (checked == 0)
        return rest;
    if (!updates->isEmpty())
        return QStringLiteral("%1 of %2 %3. ")
                   .arg(updates->size())
                   .arg(CountText::of(checked, QStringLiteral("app")))
                   .arg(updates->size() == 1 ? QStringLiteral("checked has an update") : QStringLiteral("checked have an update"))
            + rest;
    return QStringLiteral("The %1 checked %2 up to date, but ")
               .arg(CountText::of(checked, QStringLiteral("app")))
               .arg(checked == 1 ? QStringLiteral("is") : QStringLiteral("are"))
        + rest;
}

// Asks whether the spinner itself was hidden, not whether it is on screen, so the answer holds
// while the card's window isn't shown.
bool AppUpdatesCard::isShowingProgress() const
{
    return !m_spinner->isHidden();
}

// Runs each time the card is shown. A result, even an empty one, stops the automatic check, and so
// does one already running; a check that ended without a result is tried again the next time.
void AppUpdatesCard::showEvent(QShowEvent*)
{
    // Once the user asked for a check, the card checks by itself while it holds no result.
    if (m_preferences.checkAppUpdates() && !m_engine.updates() && !m_engine.isCheckingUpdates())
        m_engine.checkForAppUpdates();
}

void AppUpdatesCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Card::paintSurface(p, rect(), 14, Appearance::of(this));
}

// Runs on every change the engine reports, including ones that don't concern updates. Spinner and
// button take turns, so a second check can't be started from the button while one runs.
void AppUpdatesCard::refresh()
{
    m_summary->setText(summary());
    const bool checking = m_engine.isCheckingUpdates();
    m_spinner->setVisible(checking);
    m_button->setVisible(!checking);
    m_button->setText(m_engine.updates() ? QStringLiteral("Check again") : QStringLiteral("Check for updates"));
    // No result and an empty result count as different here. Leaving the rows alone when nothing
    // changed keeps the focus and hover of their buttons.
    if (m_engine.updates() != m_shownUpdates) {
        m_shownUpdates = m_engine.updates();
        rebuildList();
    }
}

void AppUpdatesCard::rebuildList()
{
    // takeAt only detaches an item from the layout, so both the widget and the item have to be
    // deleted. A row takes its labels and button with it, which is why the button list is cleared
    // straight after.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rowButtons.clear();
    // Without a result the list is treated as empty, which removes the old rows and hides the
    // container.
    const QList<AppUpdate> updates = m_shownUpdates.value_or(QList<AppUpdate> {});
    m_list->setVisible(!updates.isEmpty());
    for (qsizetype i = 0; i < updates.size(); ++i) {
        const AppUpdate& update = updates.at(i);
        auto* row = new QWidget(m_list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
        line->setSpacing(Spacing::m);
        line->addWidget(new AppIconView(update.app.icon, 22, row), 0, Qt::AlignVCenter);
        line->addWidget(new TextLabel(update.app.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), row),
                        0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(new TextLabel(versionText(update), Fonts::withTabularDigits(Fonts::system(TextStyle::callout)),
                                      ColorRoles::secondary(), row),
                        0, Qt::AlignVCenter);
        // An app with its own feed is opened to update itself; the other kinds lead to the
        // software centre. Button text and tooltip both follow from this one choice.
        const bool ownFeed = update.source.kind == AppUpdate::Source::Kind::feed;
        auto* button = new StandardButton(ownFeed ? QStringLiteral("Open") : QStringLiteral("Software"),
                                          StandardButton::ControlSize::small, row);
        button->setToolTip(
            ownFeed ? QStringLiteral("Opens %1. Choose Check for Updates in its menu to install.").arg(update.app.name)
                    : QStringLiteral("Opens %1 in your software centre, where the update is installed.").arg(update.app.name));
        // The update is captured by value: the list it comes from is local to this method and gone
        // by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, update] { m_engine.openUpdate(update); });
        line->addWidget(button, 0, Qt::AlignVCenter);
        m_rowButtons << button;
        // Spoken as, for example, the app's name, then "1.2 to 1.3", then the reason for waiting
        // if there is one. The arrow in the visible text is replaced by a word.
        row->setAccessibleName(
            update.app.name + QStringLiteral(", ") + update.installedVersion + QStringLiteral(" to ") + update.availableVersion
            + (update.wait == AppUpdate::Wait::none ? QString() : QStringLiteral(", ") + waitExplanation(update)));
        if (update.wait != AppUpdate::Wait::none)
            row->setToolTip(waitExplanation(update));
        m_listLayout->addWidget(row);
        // Dividers go only between rows, so 3 updates get 2. They sit in the same layout, and the
        // clearing loop above removes them too.
        if (i + 1 < updates.size())
            m_listLayout->addWidget(new Divider(1.0, m_list));
    }
}

// Gives "1.2 → 1.3" for an update that can be installed now; one that has to wait gets a dot and
// its short wait text after that.
QString AppUpdatesCard::versionText(const AppUpdate& update)
{
    const QString versions = update.installedVersion + QStringLiteral(" → ") + update.availableVersion;
    return update.wait == AppUpdate::Wait::none ? versions : versions + QStringLiteral(" · ") + update.waitText();
}

// The long form of the wait, used for the row's tooltip and accessible name. It is empty when
// there is nothing to wait for, so callers test `wait` before adding a comma.
QString AppUpdatesCard::waitExplanation(const AppUpdate& update)
{
    switch (update.wait) {
    case AppUpdate::Wait::none: return {};
    case AppUpdate::Wait::held:
        return QStringLiteral("Updates to %1 are held, so snap won’t install this one until the hold ends.").arg(update.app.name);
    case AppUpdate::Wait::deferred:
        return QStringLiteral("Automatic updates are postponed on this computer, so snap installs this one once they "
                              "resume, or when you update %1 yourself.")
            .arg(update.app.name);
    }
    // Reached only by a value outside the cases above. The switch has no default, so compilers can
    // warn when a new kind of wait lacks its case.
    return {};
}

} // namespace sprylo
