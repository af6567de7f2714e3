#include "UI/Storage/DuplicatesSection.h"

#include "Core/ByteFormat.h"
#include "Storage/StorageEngine.h"
#include "UI/Components/FriendlyFolder.h"
#include "UI/Components/InfoTitle.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/FileIconView.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Components/StandardButton.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

QString fileName(const LargeFile& file)
{
    return QFileInfo(file.url.toLocalFile()).fileName();
}

QString folderOf(const LargeFile& file)
{
    return friendlyFolder(file.url.toLocalFile());
}

TextLabel* elidedMiddle(const QString& text, const QFont& font, ColorRole color)
{
    auto* label = new TextLabel(text, font, std::move(color));
    label->setElided(true, Qt::ElideMiddle);
    return label;
}

} // namespace

DuplicatesSection::DuplicatesSection(const QList<DuplicateGroup>& groups, StorageEngine& storage, QWidget* parent)
    : QWidget(parent), m_groups(groups)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::l, Spacing::l, Spacing::l, Spacing::l);
    column->setSpacing(Spacing::s);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::s);
    auto* symbol = new SymbolView(QStringLiteral("doc.on.doc"), 13, ColorRoles::of(Palette::warning));
    symbol->setAccessibleName(QString());
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* title = new InfoTitle(QStringLiteral("Exact copies"),
                                QStringLiteral("Same contents, byte for byte. The one you used most recently is kept; "
                                               "the copies below it can go."),
                                Fonts::system(TextStyle::body, QFont::DemiBold));
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    header->addWidget(title, 0, Qt::AlignVCenter);
    m_frees = new TextLabel(freesText(groups), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    header->addWidget(m_frees, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_selectExtras = new StandardButton(QStringLiteral("Select extras"), StandardButton::ControlSize::small);
    connect(m_selectExtras, &QAbstractButton::clicked, this, [this, &storage] {
        storage.setSelection(withExtras(m_groups, storage.selection()));
    });
    header->addWidget(m_selectExtras, 0, Qt::AlignVCenter);
    column->addLayout(header);

    for (const DuplicateGroup& group : groups) {
        if (group.files.isEmpty())
            continue;
        auto* block = new QVBoxLayout;
        block->setContentsMargins(Spacing::none, Spacing::xxs, Spacing::none, Spacing::xxs);
        block->setSpacing(Spacing::xxxs);

        const LargeFile& kept = group.files.first();
        auto* keptRow = new QWidget;
        keptRow->setToolTip(kept.url.toLocalFile());
        auto* keptLine = new QHBoxLayout(keptRow);
        keptLine->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        keptLine->setSpacing(Spacing::s);
        keptLine->addWidget(new FileIconView(kept.url.toLocalFile(), 18), 0, Qt::AlignVCenter);
        keptLine->addWidget(elidedMiddle(fileName(kept), Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary()), 0,
                            Qt::AlignVCenter);
        keptLine->addWidget(elidedMiddle(QStringLiteral("Keep · in ") + folderOf(kept), Fonts::system(TextStyle::footnote),
                                         ColorRoles::secondary()),
                            0, Qt::AlignVCenter);
        keptLine->addStretch(1);
        keptLine->addWidget(new TextLabel(ByteFormat::diskBytes(kept.bytes), Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)),
                                          ColorRoles::secondary()),
                            0, Qt::AlignVCenter);
        keptLine->addWidget(new RevealButton({kept.url.toLocalFile()}, QStringLiteral("Show the copy you keep in your file manager"),
                                             QStringLiteral("Show in Folder: ") + kept.url.toLocalFile()),
                            0, Qt::AlignVCenter);
        block->addWidget(keptRow);

        for (const LargeFile& extra : group.extras()) {
            auto* extraRow = new QWidget;
            extraRow->setToolTip(extra.url.toLocalFile());
            auto* line = new QHBoxLayout(extraRow);
            line->setContentsMargins(26, 0, 0, 0);
            line->setSpacing(Spacing::s);
            auto* box = new SelectionBox({extra.url},
                                         QStringLiteral("Select the copy of ") + fileName(extra) + QStringLiteral(" in ")
                                             + folderOf(extra),
                                         storage);
            m_boxes << box;
            line->addWidget(box, 0, Qt::AlignVCenter);
            line->addWidget(elidedMiddle(fileName(extra), Fonts::system(TextStyle::footnote, QFont::Medium), ColorRoles::primary()), 0,
                            Qt::AlignVCenter);
            line->addWidget(elidedMiddle(QStringLiteral("in ") + folderOf(extra), Fonts::system(TextStyle::footnote), ColorRoles::secondary()),
                            0, Qt::AlignVCenter);
            line->addStretch(1);
            line->addWidget(new RevealButton({extra.url.toLocalFile()}, QStringLiteral("Show this copy in your file manager"),
                                             QStringLiteral("Show in Folder: ") + extra.url.toLocalFile()),
                            0, Qt::AlignVCenter);
            block->addWidget(extraRow);
        }
        column->addLayout(block);
    }
}

QString DuplicatesSection::freesText(const QList<DuplicateGroup>& groups)
{
    uint64_t total = 0;
    for (const DuplicateGroup& group : groups)
        total += group.freeableBytes;
    return QStringLiteral("removing the extras frees ") + ByteFormat::diskBytes(total);
}

QSet<QUrl> DuplicatesSection::withExtras(const QList<DuplicateGroup>& groups, QSet<QUrl> selection)
{
    for (const DuplicateGroup& group : groups)
        for (const LargeFile& extra : group.extras())
            selection.insert(extra.url);
    return selection;
}

void DuplicatesSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 10), withOpacity(Palette::warning.in(this), 0.07));
}

} // namespace sprylo
