/*
 * Shows the groups and lets the user quit one of them. The model holds the rows, the delegate
 * paints them and reports hits on the painted quit button, and the list view reports Return and
 * menu requests. Button, Return, menu and assistive action all end in quit(), which checks for a
 * refusal, asks, acts and leaves the result in the error line. The static functions decide what
 * may be quit and build the texts; the model and the delegate call them too, so the rules live in
 * one place.
 */
#include "UI/Memory/ProcessListView.h"

#include "Core/ByteFormat.h"
#include "Memory/ProcessProbe.h"
#include "Memory/SystemProcesses.h"
#include "Platform/FileManager.h"
#include "Platform/RunningApps.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/AccessibleTraits.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/AlertPresenter.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Memory/ProcessListModel.h"
#include "UI/Memory/ProcessRowDelegate.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

const QString managedBySystem = QStringLiteral("The system runs it and manages it itself.");

} // namespace

// MARK: - List

ProcessListView::Sources ProcessListView::Sources::system(RunningApps* runningApps)
{
    Sources sources;
    sources.terminator = ProcessTerminator::Sources::system(runningApps);
    // The lambda keeps the bare pointer, so `runningApps` has to outlive these sources. A null
    // pointer, an unknown pid and an application without an entry path all come out as no
    // location, which leaves "Show in Folder" out of the menu.
    sources.applicationLocation = [runningApps](int32_t pid) -> std::optional<QString> {
        const std::optional<RunningApp> app = runningApps ? runningApps->application(pid) : std::nullopt;
        return app ? app->entryPath : std::nullopt;
    };
    sources.reveal = [](const QString& path) { FileManager::reveal(path); };
    return sources;
}

ProcessListView::ProcessListView(const QList<ProcessGroup>& groups, int limit, double rowSpacing, const QString& title,
                                 bool showsHelperCount, double titleIndent, const QHash<int32_t, ProcessNote>& notes,
                                 Sources sources, QWidget* parent)
    : QWidget(parent)
    , m_limit(limit)
    , m_sources(std::move(sources))
{
    const int indent = static_cast<int>(std::lround(titleIndent));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xs);

    m_title = new SectionLabel(title, this);
    m_title->setContentsMargins(indent, 0, indent, 0);
    column->addWidget(m_title);

    m_reading = new TextLabel(emptyText(false), Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    m_reading->setWrapping(true);
    m_reading->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    column->addWidget(m_reading);

    // The model is filled before its signals are connected, so none of this reaches followRows;
    // the call at the end of the constructor sets the first state instead. It has to stay last,
    // after the list and the reading line exist.
    m_model = new ProcessListModel(limit, showsHelperCount, this);
    m_model->setNotes(notes);
    m_model->setGroups(groups);
    m_delegate = new ProcessRowDelegate(rowSpacing, this);
    m_list = new RowListView(this);
    m_list->setUniformItemSizes(true);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setAccessibleName(title);
    column->addWidget(m_list);
    connect(m_delegate, &ProcessRowDelegate::quitRequested, this, &ProcessListView::quit);
    // Return presses the row's quit button, which asks first.
    connect(m_list, &RowListView::openRequested, this, [this](const QModelIndex& index) {
        // Another user's row passes this test and goes on to quit(), where
        // ProcessTerminator::refusal() is asked before any question is shown. For a system row
        // Return does nothing.
        if (index.isValid() && !isPartOfSystem(m_model->item(index).group))
            quit(m_model->item(index).group);
    });
    connect(m_list, &RowListView::menuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { m_list->popUpMenu(makeContextMenu(index.row(), m_list), at); });
    // Any change of rows can empty the list, move the current row or put new data in it. The
    // reading line and the assistive action are therefore both brought up to date after each of
    // the model signals below.
    const auto followRows = [this] {
        m_reading->setVisible(m_model->groups().isEmpty());
        followAccessibleQuit();
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, followRows);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, followRows);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, followRows);
    connect(m_model, &QAbstractItemModel::dataChanged, this, followRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, followRows);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { followAccessibleQuit(); });

    m_errorLine = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_errorLine);
    errorRow->setContentsMargins(indent, 0, indent, 0);
    errorRow->setSpacing(Spacing::xxs);
    errorRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::caption,
                                       ColorRoles::of(Palette::critical), m_errorLine));
    m_errorText = new TextLabel(QString(), Fonts::system(TextStyle::caption), ColorRoles::of(Palette::critical), m_errorLine);
    m_errorText->setWrapping(true);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorLine);
    m_errorLine->hide();
    followRows();
}

void ProcessListView::setGroups(const QList<ProcessGroup>& groups)
{
    m_model->setGroups(groups);
    m_reading->setVisible(groups.isEmpty());
}

// Call this once at most: it gives the viewport a layout, and a widget can hold just one. Adding
// the label to that layout also makes it a child of the viewport. The minimum height is the limit
// times the row height plus the list's margins, so 5 rows of 40 with margins of 2 above and below
// reserve 204.
void ProcessListView::reserveRows()
{
    // The line moves over the list's empty rows.
    layout()->removeWidget(m_reading);
    auto* over = new QVBoxLayout(m_list->viewport());
    const int indent = m_title->contentsMargins().left();
    over->setContentsMargins(indent, Spacing::none, indent, Spacing::none);
    over->addWidget(m_reading);
    over->addStretch(1);
    const QMargins margins = m_list->contentsMargins();
    m_list->setMinimumHeight(m_limit * m_delegate->sizeHint(QStyleOptionViewItem(), QModelIndex()).height() + margins.top()
                             + margins.bottom());
}

void ProcessListView::setSampled(bool sampled)
{
    if (sampled == m_sampled)
        return;
    m_sampled = sampled;
    m_reading->setText(emptyText(sampled));
}

QString ProcessListView::emptyText(bool sampled)
{
    if (!sampled)
        return QStringLiteral("Reading apps…");
    return QStringLiteral("Nothing running uses more than ") + ByteFormat::bytes(ProcessProbe::footprintFloor)
        + QStringLiteral(" right now.");
}

void ProcessListView::setNotes(const QHash<int32_t, ProcessNote>& notes)
{
    m_model->setNotes(notes);
}

int ProcessListView::rowCount() const
{
    return m_model->rowCount();
}

QMenu* ProcessListView::makeContextMenu(int row, QWidget* parent)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    // A copy, because a new sample may replace the rows while the menu is open. The action then
    // still quits the group that was named in it.
    const ProcessGroup group = m_model->item(row).group;
    auto* menu = new QMenu(parent);
    if (canQuit(group))
        menu->addAction(QStringLiteral("Quit ") + group.name, this, [this, group] { quit(group); });
    // The lookup runs while the menu is built and only for applications. The path found now is
    // what the action later reveals, even if the application has ended by then.
    const auto location = m_sources.applicationLocation && group.isApplication ? m_sources.applicationLocation(group.id)
                                                                               : std::nullopt;
    if (location) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Show in Folder"), this, [this, path = *location] {
            if (m_sources.reveal)
                m_sources.reveal(path);
        });
    }
    return menu;
}

bool ProcessListView::isHighlighted(int row) const
{
    // A row out of range gives an invalid index. Validity is tested first because two invalid
    // indexes compare equal, and such a row would otherwise match a list with nothing hovered.
    const QModelIndex index = m_model->index(row);
    return index.isValid() && (m_list->hoveredIndex() == index || (m_list->hasFocus() && m_list->currentIndex() == index));
}

QColor ProcessListView::quitColor(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return Qt::transparent;
    return ProcessRowDelegate::quitColor(isHighlighted(row), !canQuit(m_model->item(row).group), Appearance::of(this));
}

QRect ProcessListView::quitButtonRect(int row) const
{
    const QModelIndex index = m_model->index(row);
    if (!index.isValid())
        return {};
    // Uses the delegate's own layout with the same spacing, so the rectangle follows the painted
    // button. Rounding goes outwards to whole pixels and cuts none of it off.
    return ProcessRowDelegate::layout(m_list->visualRect(index), m_delegate->rowSpacing()).quit.toAlignedRect();
}

bool ProcessListView::isPartOfSystem(const ProcessGroup& group)
{
    // The flag counts whoever owns the group, while the explanation is absent for another user's.
    // A group that has a text in SystemProcesses is therefore the system's even without the flag,
    // but only in the user's own session.
    return group.isPartOfMacOS || systemExplanation(group).has_value();
}

bool ProcessListView::canQuit(const ProcessGroup& group)
{
    return !group.otherUser && !isPartOfSystem(group);
}

std::optional<QString> ProcessListView::notTheUsers(const ProcessGroup& group)
{
    // Ownership is tested first: a flagged system group of another user is described by its owner,
    // not as part of the system.
    if (group.otherUser)
        return QStringLiteral("Another user\u2019s (") + *group.otherUser + QLatin1Char(')');
    if (isPartOfSystem(group))
        return QStringLiteral("Part of the system");
    return std::nullopt;
}

void ProcessListView::quit(ProcessGroup group)
{
    if (const auto refused = ProcessTerminator::refusal(group)) {
        setError(refused->message);
        return;
    }
    const ProcessTerminator::Question question = ProcessTerminator::question(group);
    // The order of the buttons matters: the answer below is compared with 0, the position of
    // "Quit". Any other result counts as a cancel, so a new button must not be put in front.
    const Alert alert {
        question.message, question.informative, Alert::Style::warning, {QStringLiteral("Quit"), QStringLiteral("Cancel")}};
    if (AlertPresenter::current().run(alert) != 0) {
        setError(std::nullopt); // a cancelled quit clears the last failure
        return;
    }
    const ProcessTerminator::Outcome outcome = ProcessTerminator::quit(group, m_sources.terminator);
    if (outcome.kind == ProcessTerminator::Outcome::Kind::failed)
        setError(outcome.message);
    else
        setError(std::nullopt);
}

void ProcessListView::followAccessibleQuit()
{
    // The rows are painted, not widgets: the quit the pointer finds on a row
    // is offered on the list's element for the row the keyboard is on, and
    // goes through the same question as the button. The system's rows and
    // other people's offer none.
    const QModelIndex current = m_list->currentIndex();
    std::optional<ProcessGroup> group;
    if (current.isValid() && canQuit(m_model->item(current).group))
        group = m_model->item(current).group;
    const QString action = group ? QStringLiteral("Quit ") + group->name : QString();
    // The old action is cleared under the name it was set with, which is why that name is kept.
    // This happens even when the name stays the same, since the new action carries a fresh copy of
    // the group with its present members.
    if (!m_accessibleQuit.isEmpty())
        AccessibleTraits::setAction(this, m_accessibleQuit, {});
    if (group)
        AccessibleTraits::setAction(this, action, [this, chosen = *group] { quit(chosen); });
    m_accessibleQuit = action;
}

void ProcessListView::setError(const std::optional<QString>& message)
{
    m_error = message;
    m_errorText->setText(message.value_or(QString()));
    m_errorLine->setVisible(message.has_value());
}

// The members of an application include its main process, which is not a helper: 2 members read "1
// helper" and 5 read "4 helpers". Any other group counts them all, so 5 read "5 processes". Below
// 2 there is nothing to tell.
std::optional<QString> ProcessListView::processCount(const ProcessGroup& group)
{
    const qsizetype members = group.members.size();
    if (members < 2)
        return std::nullopt;
    if (group.isApplication)
        return QString::number(members - 1) + QStringLiteral(" helper") + (members == 2 ? QString() : QStringLiteral("s"));
    return QString::number(members) + QStringLiteral(" processes");
}

std::optional<QString> ProcessListView::systemExplanation(const ProcessGroup& group)
{
    // Another person's desktop and sound server are theirs: the texts speak
    // of the user's own session.
    if (group.otherUser)
        return std::nullopt;
    // The specific text goes before the general sentence, which is left for flagged groups that
    // have none of their own.
    if (auto text = SystemProcesses::text(group))
        return text;
    return group.isPartOfMacOS ? std::optional(managedBySystem) : std::nullopt;
}

std::optional<QString> ProcessListView::subtitle(const ProcessGroup& group, bool showsHelperCount)
{
    if (const auto explanation = systemExplanation(group))
        return QStringLiteral("Part of the system \u00B7 ") + *explanation;
    if (group.otherUser)
        return notTheUsers(group);
    if (showsHelperCount)
        return processCount(group);
    return std::nullopt;
}

QString ProcessListView::accessibilityText(const ProcessGroup& group, const std::optional<ProcessNote>& note, bool showsHelperCount)
{
    QString text = group.name + QStringLiteral(", ") + ByteFormat::bytes(group.footprintBytes);
    std::optional<QString> extra;
    // A note takes the subtitle's place, as it does in the painted row. The last branch goes
    // further than the painting: a list that leaves out the helper count still has it read aloud.
    if (note)
        extra = note->text;
    else if (const auto sub = subtitle(group, showsHelperCount))
        extra = sub;
    else
        extra = processCount(group);
    if (extra)
        text += QStringLiteral(", ") + *extra;
    return text;
}

std::optional<QString> ProcessListView::rowToolTip(const ProcessGroup& group, bool showsHelperCount)
{
    // The tooltip makes up for a count the row does not show, as in "Editor and 3 helpers". Rows
    // that can't be quit already have a subtitle saying whose they are.
    if (showsHelperCount || !canQuit(group))
        return std::nullopt;
    const auto count = processCount(group);
    if (!count)
        return std::nullopt;
    return group.name + QStringLiteral(" and ") + *count;
}

double ProcessListView::share(uint64_t bytes, uint64_t firstBytes)
{
    // The lower bound of 1 keeps a first row of 0 bytes from giving 0 / 0, which is not a number
    // and would pass through the clamp of the meter.
    return double(bytes) / std::max(1.0, double(firstBytes));
}

double ProcessListView::meterBarWidth(double share, double trackWidth)
{
    // In a track of 36, a share of 0.25 gives a bar of 9, while 0.05 would give 1.8 and is raised
    // to 3 so that it stays visible.
    return std::max(3.0, trackWidth * std::clamp(share, 0.0, 1.0));
}

} // namespace sprylo
