/*
 * Builds a collapsible section for developers and the card of cleanup commands inside it. A click
 * on the header runs toggle, which flips and saves m_expanded and builds the cards on opening.
 * setLists stores new lists and renews the summary every time, but touches the cards only while
 * the section is open. rebuildCards reads the stored lists, so they must be set before it runs.
 * The commands are only shown and copied to the clipboard; nothing here runs them.
 */
#include "UI/Storage/ForDevelopersSection.h"

#include "Core/ByteFormat.h"
#include "Core/Settings.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/AIToolsCard.h"
#include "UI/Storage/Disclosure.h"
#include "UI/Storage/DisclosureChevron.h"
#include "UI/Storage/RowButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

// A command on a faint rounded background, selectable as text.
class CommandLabel : public TextLabel {
public:
    explicit CommandLabel(const QString& command)
        : TextLabel(command, Fonts::monospaced(TextStyle::callout), ColorRoles::primary())
    {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setContentsMargins(Spacing::s, Spacing::xxs, Spacing::s, Spacing::xxs);
        setCursor(Qt::IBeamCursor);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner braces end this painter before TextLabel paints, since a widget can have
            // only one active painter at a time. The background is drawn first so that the text
            // lies on top.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 6),
                       withOpacity(SystemColor::primary(Appearance::of(this)), 0.06));
        }
        TextLabel::paintEvent(event);
    }
};

} // namespace

// ---- ToolCleanupsCard --------------------------------------------------------

ToolCleanupsCard::ToolCleanupsCard(const QList<ToolCleanup>& cleanups, QWidget* parent)
    : QWidget(parent)
    , m_cleanups(cleanups)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::m);
    column->addWidget(new SectionLabel(QStringLiteral("Cleanup commands")));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    rows->setSpacing(Spacing::l);
    auto* note = new TextLabel(QStringLiteral("Their own commands free this space. They delete outright, not to the Trash."),
                               Fonts::system(TextStyle::callout), ColorRoles::secondary());
    note->setWrapping(true);
    rows->addWidget(note);
    for (const ToolCleanup& cleanup : cleanups) {
        auto* row = new QHBoxLayout;
        row->setSpacing(Spacing::l);
        // A widget instead of a bare layout, so that one tooltip covers both the name and the
        // size.
        auto* names = new QWidget;
        names->setToolTip(cleanup.explanation);
        auto* nameLine = new QHBoxLayout(names);
        nameLine->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        nameLine->setSpacing(Spacing::s);
        nameLine->addWidget(new TextLabel(cleanup.tool, Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary()));
        nameLine->addWidget(new TextLabel(QStringLiteral("about ") + ByteFormat::diskBytes(cleanup.reclaimableBytes),
                                          Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::secondary()));
        row->addWidget(names, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addSpacing(Spacing::l);
        row->addWidget(new CommandLabel(cleanup.command), 0, Qt::AlignVCenter);
        auto* copy = new StandardButton(QStringLiteral("Copy"), StandardButton::ControlSize::small);
        copy->setAccessibleName(QStringLiteral("Copy the command ") + cleanup.command);
        // The cleanup is captured by value, because the loop's reference points into the caller's
        // list, which may be gone by the time of a click.
        connect(copy, &QAbstractButton::clicked, this, [this, cleanup] { this->copy(cleanup); });
        // Added once per cleanup in list order; copy() relies on button i belonging to
        // m_cleanups[i].
        m_copyButtons << copy;
        row->addWidget(copy, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    }
    column->addWidget(new Card(content, 16, 14));
}

void ToolCleanupsCard::copy(const ToolCleanup& cleanup)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(cleanup.command);
    m_copied = cleanup.id;
    // Sets the text on every row, so the row copied before goes back to "Copy" and only rows with
    // the copied id say "Copied".
    for (int i = 0; i < m_cleanups.size(); ++i)
        m_copyButtons[i]->setText(m_cleanups[i].id == cleanup.id ? QStringLiteral("Copied") : QStringLiteral("Copy"));
}

// ---- ForDevelopersSection ----------------------------------------------------

ForDevelopersSection::ForDevelopersSection(const QList<ToolCleanup>& cleanups, const QList<AIToolUsage>& aiTools,
                                           Settings& settings, std::function<AppOwnerIndex()> appOwners, QWidget* parent)
    : QWidget(parent)
    , m_cleanups(cleanups)
    , m_aiTools(aiTools)
    , m_settings(settings)
    , m_appOwners(std::move(appOwners))
    , m_expanded(settings.value(SettingKey::storageForDevelopersExpanded, false).toBool())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);

    m_header = new RowButton(0, this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    header->setSpacing(Spacing::xs);
    auto* chevron = new DisclosureChevron(m_expanded, m_header);
    header->addWidget(chevron, 0, Qt::AlignVCenter);
    header->addWidget(new SectionLabel(QStringLiteral("For developers"), m_header), 0, Qt::AlignVCenter);
    m_summary = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary(), m_header);
    m_summary->setElided(true);
    header->addWidget(m_summary, 1, Qt::AlignVCenter);
    column->addWidget(m_header);

    m_cards = new QWidget(this);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_cardsLayout->setSpacing(Spacing::l);
    column->addWidget(m_cards);

    // Starts from the same state as m_expanded, and toggle() calls it once for each flip, so the
    // two stay in step.
    m_disclosure = new Disclosure(chevron, m_cards, m_expanded, this);
    connect(m_header, &QAbstractButton::clicked, this, &ForDevelopersSection::toggle);
    // Comes last because it uses the header, the summary and the cards' layout. No card exists
    // yet, so a section saved as open builds its cards here even though the lists equal the stored
    // ones.
    setLists(cleanups, aiTools);
}

// Cleanups for npm and pip together with AI tools give "Cleanup commands for npm and pip and AI
// tools" in English; AI tools alone give "AI tools". Two empty lists give an empty text.
QString ForDevelopersSection::summary(const QList<ToolCleanup>& cleanups, const QList<AIToolUsage>& aiTools)
{
    QStringList phrases;
    if (!cleanups.isEmpty()) {
        QStringList names;
        for (const ToolCleanup& cleanup : cleanups)
            names << cleanup.tool;
        // The sentence is English: a "C" locale joins with English words too.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        phrases << QStringLiteral("cleanup commands for ") + locale.createSeparatedList(names);
    }
    if (!aiTools.isEmpty())
        phrases << QStringLiteral("AI tools");
    QString text = phrases.join(QStringLiteral(" and "));
    // An empty text has no first character to change, so it is left alone.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

void ForDevelopersSection::setLists(const QList<ToolCleanup>& cleanups, const QList<AIToolUsage>& aiTools)
{
    // With no card there is nothing to keep, so equal lists count as unchanged only once a card
    // exists. Keeping the cards also keeps a "Copied" label in place.
    const bool built = m_cleanupsCard || m_aiCard;
    const bool same = built && cleanups == m_cleanups && aiTools == m_aiTools;
    m_cleanups = cleanups;
    m_aiTools = aiTools;
    m_summary->setText(summary(cleanups, aiTools));
    m_header->setAccessibleName(QStringLiteral("For developers"));
    m_header->setAccessibleDescription(m_expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    // While the section is closed the new lists are only stored; toggle builds the cards from them
    // on the next opening.
    if (m_expanded && !same)
        rebuildCards();
}

void ForDevelopersSection::rebuildCards()
{
    for (QWidget* old : {static_cast<QWidget*>(m_cleanupsCard), static_cast<QWidget*>(m_aiCard)}) {
        if (old) {
            // deleteLater waits for the event loop, so the old card is hidden now and does not
            // show beside its replacement.
            old->hide();
            old->deleteLater();
        }
    }
    // An empty list builds no card, so the pointers are cleared first; setLists also reads them to
    // tell whether cards exist.
    m_cleanupsCard = nullptr;
    m_aiCard = nullptr;
    if (!m_cleanups.isEmpty()) {
        m_cleanupsCard = new ToolCleanupsCard(m_cleanups, m_cards);
        m_cardsLayout->addWidget(m_cleanupsCard);
    }
    if (!m_aiTools.isEmpty()) {
        m_aiCard = new AIToolsCard(m_aiTools, m_appOwners, m_cards);
        m_cardsLayout->addWidget(m_aiCard);
    }
}

void ForDevelopersSection::toggle()
{
    m_expanded = !m_expanded;
    // The constructor reads this value back, so the section opens next time as it was left.
    m_settings.setValue(SettingKey::storageForDevelopersExpanded, m_expanded);
    // Closing drops the cards; opened again they start afresh ("Copy" on every row).
    if (m_expanded)
        rebuildCards();
    // Called after the cards are built, so that the section opens on its current content.
    m_disclosure->toggle();
    m_header->setAccessibleDescription(m_expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

} // namespace sprylo
