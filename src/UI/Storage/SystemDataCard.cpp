/*
 * Builds a card of rows that explain the disk space the system uses, with a tinted note below them
 * when swap files are large. The constructor does all the work: it turns the breakdown into a
 * local list of titles, values and explanations, makes one row widget from each, then adds the
 * note if the swap total reaches the threshold. No figure is updated afterwards, so new
 * measurements need a new card. The note's button only raises a signal, and acting on it is left
 * to whoever listens.
 */
#include "UI/Storage/SystemDataCard.h"

#include "Platform/PlatformPaths.h"

#include "Core/ByteFormat.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/ExplainedRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

// The tinted strip behind the swap note.
class NoteStrip : public QWidget {
protected:
    // The warning colour is resolved against this widget at each paint rather than stored, then
    // thinned to 8% so that the text on top stays readable.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 8), withOpacity(Palette::warning.in(this), 0.08));
    }
};

} // namespace

// The breakdown is read during construction and no reference to it is kept, so it need not outlive
// the call. The swap note and its button stay null unless the threshold below is met.
SystemDataCard::SystemDataCard(const DiskBreakdown& breakdown, QWidget* parent)
    : QWidget(parent)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::xxs);
    header->addWidget(new SectionLabel(QStringLiteral("What the system keeps for itself")), 0, Qt::AlignVCenter);
    header->addWidget(
        new InfoButton(QStringLiteral("The parts of the disk the system uses for itself. Click one to see what it is."),
                       QStringLiteral("System Data"), 11),
        0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    struct Row {
        QString title;
        QString value;
        QString detail;
    };
    // Only what is measured on Linux: there is no sleep image apart from swap
    // and no local backup snapshot to count, so no rows for them.
    QList<Row> rows;
    // A swap row is added in both cases, so the list is never empty; zero bytes gives words in
    // place of a size, with an explanation to match.
    if (breakdown.swapFileBytes > 0)
        rows << Row {QStringLiteral("Swap files"), ByteFormat::diskBytes(breakdown.swapFileBytes),
                     QStringLiteral("Where the system moves memory when RAM runs short. A swap file is made at a "
                                    "fixed size and keeps it whether or not it is in use.")};
    else
        rows << Row {QStringLiteral("Swap files"), QStringLiteral("None on this disk"),
                     QStringLiteral("Swap lives in a file or partition made at a fixed size in advance; this disk holds "
                                    "no swap file, and free space is never used as swap.")};
    // The private temporary folder is measured; files other programs leave
    // in the shared temporary folders are not, so without one the row is left out.
    if (const QString temporary = PlatformPaths::perUserTempDir(); !temporary.isEmpty())
        rows << Row {QStringLiteral("Your temporary folder"), ByteFormat::diskBytes(breakdown.temporaryBytes()),
                     QStringLiteral("Files apps keep for you while they work, in ") + PlatformPaths::abbreviatingHome(temporary)
                         + QStringLiteral(". Anything worth clearing is listed under Clean up.")};
    auto* list = new QVBoxLayout;
    list->setSpacing(Spacing::none);
    for (const Row& row : rows) {
        // m_rows doubles as the test for the first row: it is empty only then, so dividers fall
        // between rows and never above the first. Two rows get one divider.
        if (!m_rows.isEmpty())
            list->addWidget(new Divider(0.5));
        auto* view = new ExplainedRow(row.title, row.value, row.detail);
        list->addWidget(view);
        m_rows << view;
    }
    // The rows and dividers have no parent until this call: adding the list to a layout that is
    // already installed on a widget hands them to that widget.
    column->addLayout(list);

    // The threshold itself counts: 1,000,000,000 bytes shows the note, 999,999,999 does not.
    if (breakdown.swapFileBytes >= swapNoteBytes) {
        auto* note = new NoteStrip;
        note->setToolTip(QStringLiteral("Quitting apps you aren’t using frees memory now, so less of it has to go to swap. "
                                        "Nothing here is deleted."));
        auto* line = new QHBoxLayout(note);
        line->setContentsMargins(Spacing::m, Spacing::m, Spacing::m, Spacing::m);
        line->setSpacing(Spacing::m);
        auto* bolt = new SymbolView(QStringLiteral("bolt.fill"), 12, ColorRoles::of(Palette::warning));
        bolt->setAccessibleName(QString());
        line->addWidget(bolt, 0, Qt::AlignVCenter);
        auto* text = new TextLabel(ByteFormat::diskBytes(breakdown.swapFileBytes)
                                       + QStringLiteral(" of your disk is kept for memory that doesn’t fit in RAM."),
                                   Fonts::system(TextStyle::callout), ColorRoles::primary());
        text->setWrapping(true);
        // The text takes all the spare width, which gives it room to wrap and keeps the button at
        // the far edge.
        line->addWidget(text, 1, Qt::AlignVCenter);
        line->addSpacing(Spacing::s);
        m_quitApps = new StandardButton(QStringLiteral("Quit apps"), StandardButton::ControlSize::small);
        // The click is passed on as the card's own signal; the card quits nothing itself.
        connect(m_quitApps, &StandardButton::clicked, this, &SystemDataCard::spryloNowRequested);
        line->addWidget(m_quitApps, 0, Qt::AlignVCenter);
        column->addWidget(note);
        m_swapNote = note;
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(new Card(content, 16, 14));
}

} // namespace sprylo
