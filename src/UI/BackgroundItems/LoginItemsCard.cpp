/*
 * Lists the entries that can open at login as a grid of chips, each with a switch, under a line of
 * summary. Coming on screen, or a call to read(), asks the diagnostics engine for the list; its
 * answer is stored in the entry and failure members, and present() then draws the summary and new
 * chips from them, so they must be set first. A click on a switch only emits a signal with the
 * entry: the chip's dimming and wording change when a later read builds it anew.
 */
#include "UI/BackgroundItems/LoginItemsCard.h"

#include "Diagnostics/DiagnosticsEngine.h"
#include "Platform/FileNames.h"
#include "UI/Components/Widgets/Chip.h"
#include "UI/Components/Widgets/IconTile.h"
#include "UI/Components/Widgets/MiniSwitch.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

namespace {

// The height calculation and the placement both use these two numbers, so they agree on where a
// row breaks.
constexpr int minimumColumn = 140;
constexpr int gap = 6;

// One login item: its name on a capsule, dimmed while it is turned off.
class LoginChip : public Chip {
public:
    // Colours, dimming and texts are settled here from the entry and not updated afterwards; a
    // changed entry gets a new chip from present().
    LoginChip(const AutostartEntry& entry, QWidget* parent)
        : Chip(parent)
        , m_on(entry.startsAtLogin)
        , m_fileName(entry.nativeName)
    {
        setDimmed(!m_on);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(9, 4, 4, 4);
        line->setSpacing(Spacing::xxs);
        // Only what is shown goes through visible(). The entry is recognised by the untouched
        // bytes of its native name, so two entries that look alike on screen stay distinct if
        // their files differ.
        const QString shown = FileNames::visible(entry.name);
        auto* name = new TextLabel(shown, Fonts::system(TextStyle::callout, QFont::Medium),
                                   m_on ? ColorRoles::primary() : ColorRoles::tertiary(), this);
        name->setElided(true);
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name, 1);
        // On while the entry opens at login.
        m_switch = new MiniSwitch({}, this);
        m_switch->setChecked(m_on);
        m_switch->setToolTip(m_on ? QStringLiteral("Turn off: it won\u2019t open at login")
                                  : QStringLiteral("Turn on: it opens at login again"));
        // Carries the entry's name as well as the action, so the switches can be told apart
        // without seeing the label beside them.
        m_switch->setAccessibleName((m_on ? QStringLiteral("Turn off ") : QStringLiteral("Turn on ")) + shown);
        line->addWidget(m_switch, 0, Qt::AlignVCenter);
        setToolTip(m_on ? shown : shown + QStringLiteral(" is turned off and won\u2019t open at login."));
    }
    QAbstractButton* toggle() const { return m_switch; }
    const QByteArray& fileName() const { return m_fileName; }

private:
    bool m_on;
    QByteArray m_fileName; // the entry's identity: its file's name, as bytes
    MiniSwitch* m_switch;
};

} // namespace

// Chips in as many columns of at least 140 points as the width allows,
// left-aligned, 6 points apart.
class ChipGrid : public QWidget {
public:
    explicit ChipGrid(QWidget* parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Shows `chips` in place of the chips shown; returns those, for the
    // caller to delete once the focus has moved on from them.
    QList<QWidget*> setChips(QList<QWidget*> chips)
    {
        // From here place() and rowHeight() see only the new chips. The old ones remain children
        // of the grid until the caller deletes them.
        QList<QWidget*> old = std::exchange(m_chips, std::move(chips));
        for (QWidget* chip : std::as_const(m_chips)) {
            // Changing a widget's parent hides it, so each chip has to be shown explicitly.
            chip->setParent(this);
            chip->show();
        }
        place();
        // The number of rows may have changed, so the surrounding layout has to ask for the height
        // again.
        updateGeometry();
        return old;
    }
    const QList<QWidget*>& chips() const { return m_chips; }
    // One gap is added to the width because n columns have only n - 1 gaps between them. At 432
    // wide, 438 / 146 gives 3 columns; at 431 it gives 2. The lower bound of 1 also keeps place()
    // from dividing by zero in a very narrow grid.
    static int columns(int width) { return std::max(1, (width + gap) / (minimumColumn + gap)); }
    int rowHeight() const
    {
        // The tallest chip sets the height of every row, so the rows are equal; without chips it
        // is 0.
        int h = 0;
        for (QWidget* chip : m_chips)
            h = std::max(h, chip->sizeHint().height());
        return h;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Without this case an empty grid would come out at minus one gap.
        if (m_chips.isEmpty())
            return 0;
        // Rounds up, so a part-filled last row counts. Seven chips in 3 columns give (7 + 2) / 3 =
        // 3 rows; with chips 30 high that is 90 plus two gaps, 102.
        const int rows = int((m_chips.size() + columns(width) - 1) / columns(width));
        return rows * rowHeight() + (rows - 1) * gap;
    }
    QSize sizeHint() const override { return QSize(minimumColumn * 3 + gap * 2, heightForWidth(minimumColumn * 3 + gap * 2)); }
    QSize minimumSizeHint() const override { return QSize(minimumColumn, heightForWidth(minimumColumn)); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        const int cols = columns(width());
        // Columns share the whole width, so they are often wider than the minimum. At 500 wide
        // there are 3 columns of 488 / 3 = 162, and the 2 pixels left over stay at the right. Chip
        // 4 then lands in column 1, row 1, at x = 168.
        const int columnWidth = (width() - (cols - 1) * gap) / cols;
        const int h = rowHeight();
        for (qsizetype i = 0; i < m_chips.size(); ++i) {
            const int column = int(i % cols);
            const int row = int(i / cols);
            m_chips.at(i)->setGeometry(column * (columnWidth + gap), row * (h + gap), columnWidth, h);
        }
    }
    QList<QWidget*> m_chips;
};

LoginItemsCard::LoginItemsCard(DiagnosticsEngine& diagnostics, QWidget* parent)
    : QWidget(parent)
    , m_diagnostics(diagnostics)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    column->setSpacing(Spacing::l);
    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::l);
    header->addWidget(new IconTile(QStringLiteral("person.crop.circle.badge.clock"), 32, IconTile::Style::plain, {}, this), 0,
                      Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(Spacing::xxxs);
    text->addWidget(new TextLabel(QStringLiteral("Apps that open when you log in"),
                                  Fonts::system(TextStyle::headline, QFont::DemiBold), ColorRoles::primary(), this));
    m_summary = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    m_summary->setWrapping(true);
    text->addWidget(m_summary);
    header->addLayout(text, 1);
    header->addSpacing(Spacing::s);
    column->addLayout(header);
    m_grid = new ChipGrid(this);
    column->addWidget(m_grid);
    // Comes last because present() uses both the summary label and the grid.
    present(State::notRead);
}

void LoginItemsCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the page comes back the list is read afresh: entries come
    // and go while the user is elsewhere. (A window brought back from the
    // dock is not the page coming back.)
    if (!event->spontaneous()) {
        // Drops the former chips, so that read() goes on to show the reading state instead of
        // keeping the old list, as it does on a rescan.
        present(State::notRead);
        read();
    }
}

void LoginItemsCard::read()
{
    // A list already shown stays, switches and focus with it, until the
    // new one is in.
    if (m_state != State::read)
        present(State::reading);
    // Numbers the requests so that only the newest is shown: if read 5 starts while 4 is under
    // way, the answer to 4 finds m_reads at 5 and is dropped.
    const quint64 request = ++m_reads;
    // The answer may come after the card is gone; the guarded pointer is then null and the
    // callback does nothing.
    m_diagnostics.readLoginItems([card = QPointer<LoginItemsCard>(this), request](const LoginItemsReader::Result& result) {
        if (!card || card->m_reads != request)
            return;
        card->m_entries = result.entries.value_or(QList<AutostartEntry> {});
        card->m_failure = result.failure;
        card->present(result.failure ? State::failed : State::read);
    });
}

void LoginItemsCard::present(State state)
{
    m_state = state;
    m_summary->setText(summary(state, m_entries, m_failure));
    // The entry whose switch has the keyboard, to hand it to that entry's
    // new switch (or, for an entry gone, to its neighbour's).
    std::optional<qsizetype> focusedAt;
    for (qsizetype i = 0; i < m_grid->chips().size(); ++i)
        if (static_cast<LoginChip*>(m_grid->chips().at(i))->toggle()->hasFocus())
            focusedAt = i;
    const QByteArray focusedFile = focusedAt ? static_cast<LoginChip*>(m_grid->chips().at(*focusedAt))->fileName() : QByteArray();

    QList<QWidget*> chips;
    LoginChip* focusTo = nullptr;
    if (state == State::read) {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            // A copy, captured by the click handler, so the signal carries the entry as this chip
            // showed it even after m_entries has been replaced.
            const AutostartEntry entry = m_entries.at(i);
            auto* chip = new LoginChip(entry, nullptr);
            QAbstractButton* toggle = chip->toggle();
            // The switch says what the user asked for: pressed twice before
            // the list is read again, it asks for on after off.
            connect(toggle, &QAbstractButton::clicked, this, [this, entry](bool on) {
                if (on)
                    Q_EMIT turnOnRequested(entry);
                else
                    Q_EMIT turnOffRequested(entry);
            });
            if (focusedAt && entry.nativeName == focusedFile)
                focusTo = chip;
            chips.append(chip);
        }
        // The focused entry is gone: the chip now at its position takes over, or the last one.
        // With focus on position 4 of five chips and four left, min(4, 3) picks position 3.
        if (focusedAt && !focusTo && !chips.isEmpty())
            focusTo = static_cast<LoginChip*>(chips.at(std::min(*focusedAt, chips.size() - 1)));
    }
    m_grid->setVisible(!chips.isEmpty());
    const QList<QWidget*> old = m_grid->setChips(chips);
    // The focus moves before the old chips are deleted; deleting the focused switch first would
    // let it go elsewhere.
    if (focusTo)
        focusTo->toggle()->setFocus(Qt::OtherFocusReason);
    qDeleteAll(old);
}

QList<QWidget*> LoginItemsCard::chips() const
{
    return m_grid->chips();
}

QAbstractButton* LoginItemsCard::chipSwitch(qsizetype position) const
{
    // The cast holds because present() alone fills the grid, and only with LoginChips. The
    // position must be within chips().
    return static_cast<LoginChip*>(m_grid->chips().at(position))->toggle();
}

QString LoginItemsCard::summary(State state, const QList<AutostartEntry>& entries,
                                const std::optional<LoginItemsReader::Failure>& failure)
{
    switch (state) {
    case State::notRead: return QStringLiteral("See which apps open at login.");
    case State::reading: return QStringLiteral("Reading\u2026");
    case State::failed:
        if (failure && failure->kind == LoginItemsReader::Failure::Kind::notAllowed)
            return QStringLiteral("Sprylo isn\u2019t allowed to read the list.");
        return QStringLiteral("Couldn\u2019t read the list: ") + (failure ? failure->message : QString());
    case State::read: {
        // Counts only entries that are turned on. Three entries with one turned off read as 2
        // apps, and a list with all turned off says nothing opens, though its chips are still
        // shown.
        const auto on = std::count_if(entries.begin(), entries.end(), [](const AutostartEntry& e) { return e.startsAtLogin; });
        if (on == 0)
            return QStringLiteral("Nothing opens at login.");
        return QString::number(on) + (on == 1 ? QStringLiteral(" app opens") : QStringLiteral(" apps open"))
            + QStringLiteral(" at login. Turn off any you don\u2019t need.");
    }
    }
    return {};
}

} // namespace sprylo
