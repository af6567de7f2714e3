/*
 * Shows one section of the cleanup model as a card, its tree view rooted at that section so that
 * rules are the top rows and items lie under them. Presses reach tick, toggleExpanded and open
 * from the row delegate, the view and the context menu. Ticks go to the shared selection and
 * opened rules to the model, and the view follows from the signals that come back. refresh reads
 * the whole section again through m_row, so after a new plan of the sections setRow has to put
 * that row right.
 */
#include "UI/Storage/CleanupSection.h"

#include "Core/ByteFormat.h"
#include "Platform/FileManager.h"
#include "Platform/FileNames.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/CleanupRowDelegate.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StorageQuestions.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace sprylo {

namespace {
// Milliseconds: 12 steps of 80 turn the spinner once in 960.
constexpr int spinnerInterval = 80;
constexpr int spinnerSteps = 12;
} // namespace

CleanupSection::CleanupSection(CleanupListModel& model, int row, SelectionLink& link, const StorageParts& storage, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_row(row)
    , m_link(link)
    , m_storage(storage)
    , m_spinner(new QTimer(this))
{
    const CleanupListModel::Section& s = section();
    // Kept as a copy, so title() still names this card's section while m_row may point at
    // another's.
    m_title = s.title;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    outer->addWidget(new Card(content, Spacing::xxl, 14));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::l);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(Spacing::s);
    auto* infoTitle = new InfoTitle(s.title, s.info, Fonts::system(TextStyle::headline, QFont::DemiBold));
    infoTitle->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    heading->addWidget(infoTitle, 0, Qt::AlignBaseline);
    m_total = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::callout, QFont::Medium)),
                            ColorRoles::secondary());
    heading->addWidget(m_total, 0, Qt::AlignBaseline);
    header->addLayout(heading);
    header->addStretch(1);
    // Without the button m_selectAll stays null, and selectAllButton() returns null.
    if (s.selectAll != CleanupListModel::SelectAll::none) {
        m_selectAll = new StandardButton(QStringLiteral("Select all"), StandardButton::ControlSize::small);
        connect(m_selectAll, &QAbstractButton::clicked, this, &CleanupSection::selectAllRequested);
        header->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    m_empty = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_empty->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    m_empty->setWrapping(true);
    column->addWidget(m_empty);

    m_list = new RowTreeView;
    link.attach(m_list);
    m_delegate = new CleanupRowDelegate(link, storage.engine.clock(), m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setAccessibleName(s.title);
    column->addWidget(m_list);

    connect(m_delegate, &CleanupRowDelegate::tickRequested, this, &CleanupSection::tick);
    connect(m_delegate, &CleanupRowDelegate::expandRequested, this, &CleanupSection::toggleExpanded);
    connect(m_delegate, &CleanupRowDelegate::quitRequested, this, [this](const QModelIndex& index) {
        if (const auto holder = m_model.holder(index))
            StorageQuestions::quit(m_storage.engine, *holder);
    });
    connect(m_delegate, &CleanupRowDelegate::revealRequested, this, &CleanupSection::open);
    connect(m_list, &RowTreeView::tickRequested, this, &CleanupSection::tick);
    connect(m_list, &RowTreeView::openRequested, this, &CleanupSection::open);
    connect(m_list, &RowTreeView::expandRequested, this,
            [this](const QModelIndex& index, bool expand) { m_model.setExpanded(index, expand); });
    connect(m_list, &RowTreeView::menuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { m_list->popUpMenu(makeContextMenu(index, m_list), at); });

    // A rule's box shows its items' ticks: any change of them repaints.
    connect(link.selectionModel(), &QItemSelectionModel::selectionChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(&model, &CleanupListModel::expansionChanged, this, [this](const QModelIndex& index, bool expanded) {
        // The model signals for all its sections: only a rule right under this one concerns the
        // card.
        if (index.parent() != sectionIndex())
            return;
        // The explanation changes the height of the rule's row, so opening it in the view is not
        // enough.
        m_list->setExpanded(index, expanded);
        m_list->relayout();
    });
    // How far a move came changes no row's height: that alone needs no new layout.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
        // The match is exact: an empty list, which in Qt means that any role may have changed,
        // lays out again, and so does TrashStatusRole together with another.
        if (roles != QList<int> {TrashStatusRole})
            m_list->relayout();
    });
    connect(&model, &QAbstractItemModel::modelReset, this, &CleanupSection::refresh);
    m_spinner->setInterval(spinnerInterval);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // Runs from 0 to 11 and back to 0. The delegate only stores the step, so the repaint has
        // to be asked for.
        m_spinnerStep = (m_spinnerStep + 1) % spinnerSteps;
        m_delegate->setSpinnerStep(m_spinnerStep);
        m_list->viewport()->update();
    });
    // Items that left take their rows with them: the total follows. A rule
    // that lost some items says so in its own row's change, which lays the
    // list out again; only a rule that left changes the section's rows.
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
        if (parent == sectionIndex())
            refresh();
        else if (parent.parent() == sectionIndex())
            refreshTotal();
    });
    connect(&storage.trashRuns, &TrashRunController::runChanged, this, &CleanupSection::followTrashRun);
    refresh();
}

void CleanupSection::setRow(int row)
{
    // A card that stays in its row has nothing to catch up on, since a model reset runs refresh by
    // itself.
    if (row == m_row)
        return;
    m_row = row;
    refresh();
}

QModelIndex CleanupSection::sectionIndex() const
{
    return m_model.sectionIndex(m_row);
}

const CleanupListModel::Section& CleanupSection::section() const
{
    // m_row must lie within the model's sections here; refresh checks that first. The reference
    // points into the model, so it must not be kept past a new plan.
    return m_model.sections().at(m_row);
}

QString CleanupSection::title() const
{
    return m_title;
}

uint64_t CleanupSection::totalBytes() const
{
    return m_model.sectionBytes(m_row);
}

TextLabel* CleanupSection::emptyLabel() const
{
    // isHidden tells only whether the label itself was hidden. isVisible would also be false while
    // the whole page is out of sight.
    return m_empty->isHidden() ? nullptr : m_empty;
}

void CleanupSection::refresh()
{
    // The page drops the card of a section that went; until then its row
    // may be another's, or none.
    if (m_row >= m_model.rowCount())
        return;
    const CleanupListModel::Section& s = section();
    refreshTotal();
    m_empty->setText(s.isScanning ? QStringLiteral("Calculating…") : s.emptyMessage);
    // Label and list take turns: with candidates the label is hidden, so a scan that has already
    // found some shows rows instead of "Calculating…".
    m_empty->setVisible(s.candidates.isEmpty());
    m_list->setVisible(!s.candidates.isEmpty());
    // A reset clears the view's root; left so, the list would start at the sections themselves.
    m_list->setRootIndex(sectionIndex());
    // The keyboard on the list through a new plan of the sections (which
    // left no row current) starts again from its first row.
    if (m_list->hasFocus() && m_list->currentIndex().parent() != sectionIndex())
        if (const QModelIndex first = m_model.index(0, 0, sectionIndex()); first.isValid())
            m_list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    const int rules = m_model.rowCount(sectionIndex());
    // The view forgets its opened rows on a reset while the model keeps them, so each rule's state
    // is copied back before the layout.
    for (int r = 0; r < rules; ++r) {
        const QModelIndex rule = m_model.index(r, 0, sectionIndex());
        m_list->setExpanded(rule, m_model.isExpanded(rule));
    }
    m_list->relayout();
}

// Skipped while the card is out of sight and made up for in showEvent. A total of zero hides the
// label.
void CleanupSection::refreshTotal()
{
    // Out of sight, a move's rows go without the total following each batch.
    if (m_totalOutOfSight.holds(*this))
        return;
    const uint64_t total = totalBytes();
    m_total->setText(ByteFormat::diskBytes(total));
    m_total->setVisible(total > 0);
}

void CleanupSection::followTrashRun()
{
    // The rows' spinner turns while a move runs and the section is on
    // screen: a page out of sight is not woken a dozen times a second.
    const auto& run = m_storage.trashRuns.run();
    const bool moving = run && run->phase.kind == TrashRunController::Run::Phase::Kind::moving;
    // start() on a running timer begins its interval again: changes of the run coming every 50 ms
    // would keep the 80 ms from ever passing, hence the isActive check.
    if (moving && isVisible() && !m_spinner->isActive())
        m_spinner->start();
    else if (!moving || !isVisible())
        m_spinner->stop();
}

void CleanupSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_totalOutOfSight.shown())
        refreshTotal();
    // The card already counts as visible here, so this can start the spinner for a move that began
    // while it was hidden.
    followTrashRun();
}

void CleanupSection::hideEvent(QHideEvent* event)
{
    // Only the timer: a window closed as the program ends may hide the
    // section after the engines are gone.
    QWidget::hideEvent(event);
    m_spinner->stop();
}

void CleanupSection::tick(const QModelIndex& index)
{
    if (!index.isValid() || !(index.flags() & Qt::ItemIsUserCheckable))
        return;
    // A checkable row can still refuse, depending on how its move stands and on whether it is
    // held. The check sits here so that the delegate, the view and the menu all meet it.
    if (!SelectionBox::takesClicks(trashStatus(index), m_model.isHeld(index)))
        return;
    m_link.toggle(index);
}

void CleanupSection::toggleExpanded(const QModelIndex& index)
{
    m_model.setExpanded(index, !m_model.isExpanded(index));
}

void CleanupSection::open(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (m_model.level(index) == CleanupListModel::Level::rule)
        toggleExpanded(index);
    else if (m_model.level(index) == CleanupListModel::Level::item)
        FileManager::reveal(CleanupListModel::place(m_model.item(index)));
}

QMenu* CleanupSection::makeContextMenu(const QModelIndex& index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (!index.isValid() || m_model.level(index) == CleanupListModel::Level::section)
        return menu;
    // The menu can stay open while a move takes rows away. The persistent index follows its row or
    // turns invalid, and tick and open then return without doing anything.
    const QPersistentModelIndex row(index);
    // Only a fully ticked row offers Deselect; a partly ticked rule offers Select.
    if (index.flags() & Qt::ItemIsUserCheckable)
        menu->addAction(m_link.state(index) == SelectionBox::State::all ? QStringLiteral("Deselect") : QStringLiteral("Select"),
                        this, [this, row] { tick(row); });
    if (m_model.level(index) == CleanupListModel::Level::rule) {
        menu->addAction(m_model.isExpanded(index) ? QStringLiteral("Hide Details") : QStringLiteral("Show Details"), this,
                        [this, row] { toggleExpanded(row); });
        // The application is copied into the action, so the question is about the one the menu
        // named even if the row has changed since.
        if (const auto holder = m_model.holder(index))
            menu->addAction(QStringLiteral("Quit ") + FileNames::visible(holder->name), this,
                            [this, app = *holder] { StorageQuestions::quit(m_storage.engine, app); });
    } else {
        menu->addAction(QStringLiteral("Show in Folder"), this, [this, row] { open(row); });
    }
    return menu;
}

} // namespace sprylo
