/*
 * Builds one card from two lists: the applications that were quit, each with a "Reopen" button,
 * and those left open, each with the reason below its name. The constructor lays out all rows once
 * and keeps the widgets that change later in maps keyed by bundleURL. Pressing a button only emits
 * reopenRequested(); the row changes when markReopened() is called with the same bundleURL.
 */
#include "UI/SpryloNow/QuitAppsList.h"

#include "Platform/DesktopEntry.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/SpryloNow/SpryloNowWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

// For an activity described as "Playing audio" the line reads "Left open because it got busy:
// playing audio." Only the first letter is lowered, so names later in the text keep their
// capitals.
QString QuitAppsList::leftOpenLine(const AppActivity& activity)
{
    QString text = activity.description();
    // Indexing the first character needs a text that has one.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return QStringLiteral("Left open because it got busy: ") + text + QLatin1Char('.');
}

QuitAppsList::QuitAppsList(const QList<SpryloNowEngine::ClosedApp>& closedApps, const QList<SpryloNowEngine::LeftOpen>& leftOpen,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* rows = new QWidget;
    rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    // Adds to the layout and the counter together, so dividerCount() agrees with what is drawn.
    auto addDivider = [&] {
        column->addWidget(new Divider(1.0, rows));
        ++m_dividers;
    };

    for (const SpryloNowEngine::ClosedApp& app : closedApps) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(Spacing::l, Spacing::xs, Spacing::l, Spacing::xs);
        line->setSpacing(Spacing::m);
        // The entry may fail to load; the row is then built with no icon and keeps its name and
        // button.
        const auto entry = DesktopEntry::load(app.bundleURL);
        line->addWidget(new EntryIcon(entry ? entry->icon() : std::nullopt, 20, row));
        line->addWidget(new TextLabel(app.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), row));
        line->addStretch(1);
        auto* done = new TextLabel(QStringLiteral("Reopened"), Fonts::system(TextStyle::callout), ColorRoles::secondary(), row);
        // Hidden explicitly, so showing the row does not show it too. A hidden widget takes no
        // room in the layout, which lets label and button share one place at the end of the row.
        done->hide();
        auto* button = new StandardButton(QStringLiteral("Reopen"), StandardButton::ControlSize::small, row);
        button->setAccessibleName(QStringLiteral("Reopen ") + app.name);
        line->addWidget(done);
        line->addWidget(button);
        // The application is captured by value: the click comes long after the constructor, when
        // the caller's list may be gone.
        connect(button, &QAbstractButton::clicked, this, [this, app] { Q_EMIT reopenRequested(app); });
        m_buttons.insert(app.bundleURL, button);
        m_reopenedLabels.insert(app.bundleURL, done);
        column->addWidget(row);
        // The last closed row gets a divider only when left-open rows follow it. Two closed
        // applications and none left open give one divider; with one left open there are two.
        if (!(app.bundleURL == closedApps.last().bundleURL && leftOpen.isEmpty()))
            addDivider();
    }

    for (const SpryloNowEngine::LeftOpen& app : leftOpen) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(Spacing::l, Spacing::xs, Spacing::l, Spacing::xs);
        line->setSpacing(Spacing::m);
        auto* symbol = new SymbolView(QStringLiteral("waveform.path.ecg"), 14, ColorRoles::of(Palette::warning), row);
        // The same 20 that is passed to EntryIcon in the rows above, so that the names of both
        // kinds of row start at the same place.
        symbol->setFixedWidth(20);
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Spacing::hairline);
        texts->addWidget(new TextLabel(app.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), row));
        auto* why = new TextLabel(leftOpenLine(app.activity), Fonts::system(TextStyle::callout), ColorRoles::of(Palette::warning),
                                  row);
        why->setWrapping(true);
        texts->addWidget(why);
        // Kept so that leftOpenLines() can read back the text as shown.
        m_leftOpenLines << why;
        line->addLayout(texts, 1);
        // Gives assistive technology the name and the reason as one phrase on the row itself.
        row->setAccessibleName(app.name + QStringLiteral(", ") + why->text());
        column->addWidget(row);
        if (app.name != leftOpen.last().name)
            addDivider();
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(card(rows, 4, 14));
}

// The URL is recorded even when no row has it, so isReopened() is then true while nothing changes
// on screen. value() gives null for an unknown key, hence the two checks. A second call for the
// same URL has no further effect.
void QuitAppsList::markReopened(const QString& bundleURL)
{
    m_reopened.insert(bundleURL);
    if (QAbstractButton* button = m_buttons.value(bundleURL))
        button->hide();
    if (TextLabel* label = m_reopenedLabels.value(bundleURL))
        label->show();
}

QStringList QuitAppsList::leftOpenLines() const
{
    QStringList lines;
    for (const TextLabel* label : m_leftOpenLines)
        lines << label->text();
    return lines;
}

} // namespace sprylo
