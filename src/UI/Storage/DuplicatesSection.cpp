/*
 * Lays out the section of exact copies: a header with the sum that removing the extras frees and a
 * button that ticks them, above a list of the rows. The groups live in the model and the ticks in
 * the selection link; the delegate draws from both. Requests from the list and its delegate come
 * back as signals to two lambdas, one that toggles a tick and one that shows the file in its
 * folder. setGroups replaces the rows and the sum together.
 */
#include "UI/Storage/DuplicatesSection.h"

#include "Core/ByteFormat.h"
#include "Platform/FileManager.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DuplicatesModel.h"
#include "UI/Storage/FileRowDelegate.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

// The parts are made in the order they need each other: the link takes the model, the delegate
// takes the link and the list, and setGroups comes last because it writes to both the model and
// the label.
DuplicatesSection::DuplicatesSection(const QList<DuplicateGroup>& groups, const StorageParts& storage, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::l, Spacing::l, Spacing::l, Spacing::l);
    column->setSpacing(Spacing::s);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::s);
    auto* symbol = new SymbolView(QStringLiteral("doc.on.doc"), TextStyle::body, ColorRoles::of(Palette::warning));
    symbol->setAccessibleName(QString());
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* title = new InfoTitle(QStringLiteral("Exact copies"), DuplicatesModel::tip,
                                Fonts::system(TextStyle::body, QFont::DemiBold));
    // With a Maximum policy the title grows no wider than its hint, so the sum stays right beside
    // it and the stretch takes the spare width.
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    header->addWidget(title, 0, Qt::AlignVCenter);
    m_frees = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    header->addWidget(m_frees, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_selectExtras = new StandardButton(QStringLiteral("Select extras"), StandardButton::ControlSize::small);
    connect(m_selectExtras, &QAbstractButton::clicked, this, &DuplicatesSection::selectExtras);
    header->addWidget(m_selectExtras, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_model = new DuplicatesModel(storage.trashRuns, this);
    m_link = new SelectionLink(storage, m_model, this);
    m_list = new RowListView(this);
    m_link->attachTickable(m_list);
    m_delegate = new FileRowDelegate(FileRowDelegate::Kind::duplicates, *m_link, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setAccessibleName(QStringLiteral("Exact copies"));
    column->addWidget(m_list);

    // The delegate, the list and the menu share this one check. An invalid index, a row without a
    // tick box or a file whose status in the move to the Trash takes no clicks leaves the ticks as
    // they are.
    auto tick = [this](const QModelIndex& index) {
        if (index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) && SelectionBox::takesClicks(trashStatus(index), false))
            m_link->toggle(index);
    };
    // The row's own file: its tooltip may say more than where it is.
    auto reveal = [this](const QModelIndex& index) {
        if (index.isValid())
            FileManager::reveal(m_model->item(index).file.url.toLocalFile());
    };
    connect(m_delegate, &FileRowDelegate::tickRequested, this, tick);
    connect(m_list, &RowListView::tickRequested, this, tick);
    connect(m_delegate, &FileRowDelegate::revealRequested, this, reveal);
    connect(m_list, &RowListView::openRequested, this, reveal);
    connect(m_list, &RowListView::menuRequested, this, [this, tick, reveal](const QModelIndex& index, const QPoint& at) {
        auto* menu = new QMenu(m_list);
        // Rows can move or go while the menu is open. A persistent index follows its row and turns
        // invalid when the row is removed, which tick and reveal both test before they act.
        const QPersistentModelIndex row(index);
        if (index.flags() & Qt::ItemIsUserCheckable)
            menu->addAction(m_link->state(index) == SelectionBox::State::all ? QStringLiteral("Deselect")
                                                                             : QStringLiteral("Select"),
                            this, [row, tick] { tick(row); });
        menu->addAction(QStringLiteral("Show in Folder"), this, [row, reveal] { reveal(row); });
        m_list->popUpMenu(menu, at);
    });
    // The delegate paints the boxes from the link's state, so changed ticks need a repaint. The
    // empty qOverload picks the update() that takes no arguments.
    connect(m_link->selectionModel(), &QItemSelectionModel::selectionChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    setGroups(groups);
}

void DuplicatesSection::removeFiles(const QSet<ItemUrl>& urls)
{
    m_model->removeFiles(urls);
}

void DuplicatesSection::setGroups(const QList<DuplicateGroup>& groups)
{
    m_model->setGroups(groups);
    m_frees->setText(freesText(groups));
}

const QList<DuplicateGroup>& DuplicatesSection::groups() const
{
    return m_model->groups();
}

QString DuplicatesSection::freesText(const QList<DuplicateGroup>& groups)
{
    // Adds up the groups' own figures, not the rows' sizes, as an extra may free nothing. Groups
    // that free 3 GB and 2 GB give 5 GB; no groups give 0.
    uint64_t total = 0;
    for (const DuplicateGroup& group : groups)
        total += group.freeableBytes;
    return QStringLiteral("removing the extras frees ") + ByteFormat::diskBytes(total);
}

void DuplicatesSection::selectExtras()
{
    m_link->select(m_model->extraRows());
}

void DuplicatesSection::paintEvent(QPaintEvent*)
{
    // A parent paints before its children, so this faint tint lies behind the header and the list.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 10), withOpacity(Palette::warning.in(this), 0.07));
}

} // namespace sprylo
