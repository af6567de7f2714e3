/*
 * Shows a privacy statement with a link that unfolds the list of network connections, each with
 * its host, occasion and content. The constructor builds the fixed frame once; everything that
 * varies is made in rebuild(), which runs at construction, on a click of the link and when the app
 * update preference changes. rebuild() takes its rows from connections(), so the wording follows
 * the current preference. The check box in the list writes to that same preference, and the change
 * signal leads back into rebuild().
 */
#include "UI/Settings/NetworkDisclosure.h"

#include "Services/Preferences.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sprylo {

namespace {

constexpr double textSize = TextStyle::callout;

TextLabel* wrapping(const QString& text, const QFont& font, ColorRole color)
{
    auto* label = new TextLabel(text, font, std::move(color));
    label->setWrapping(true);
    return label;
}

// The labels are created without a parent; adding them to a layout that belongs to the row makes
// the row their owner, so deleting the row deletes them too.
QWidget* connectionRow(const NetworkDisclosure::Connection& c)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    layout->setSpacing(Spacing::m);
    auto* symbol = new SymbolView(QStringLiteral("network"), textSize, ColorRoles::secondary());
    symbol->setAccessibleName(QString());
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxxs);
    texts->addWidget(wrapping(c.host, Fonts::monospaced(textSize, QFont::DemiBold), ColorRoles::primary()));
    texts->addWidget(wrapping(c.when, Fonts::system(textSize), ColorRoles::secondary()));
    texts->addWidget(wrapping(c.sends, Fonts::system(textSize), ColorRoles::primary()));
    // The stretch of 1 gives the texts all the width the symbol leaves, which is the width the
    // labels wrap to.
    layout->addLayout(texts, 1);
    // Joins the three texts into one name, so assistive technology can announce the row as a
    // single entry.
    row->setAccessibleName(c.host + QStringLiteral(", ") + c.when + QStringLiteral(", ") + c.sends);
    return row;
}

} // namespace

NetworkDisclosure::NetworkDisclosure(Preferences& preferences, std::optional<QUrl> ownFeed, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_ownFeed(std::move(ownFeed))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::m);
    auto* head = new QHBoxLayout;
    head->setSpacing(Spacing::s);
    head->addWidget(wrapping(QStringLiteral("No analytics, no tracking, no account. Everything stays on this computer."),
                             Fonts::system(textSize), ColorRoles::primary()),
                    1, Qt::AlignVCenter);
    m_toggle = new InkLinkButton(QString(), this);
    m_toggle->setSystemLinkStyle(textSize);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setShowsConnections(!m_showsConnections); });
    head->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(head);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_listLayout->setSpacing(Spacing::m);
    column->addWidget(m_list);
    connect(&m_preferences, &Preferences::checkAppUpdatesChanged, this, &NetworkDisclosure::rebuild);
    // Must come last: rebuild() uses the toggle, the list and its layout, and it gives the toggle
    // its first text.
    rebuild();
}

// Computed afresh on every call because the second entry's occasion depends on the preference.
// Without a configured feed the list has one entry, with one it has two, the app's own feed first.
QList<NetworkDisclosure::Connection> NetworkDisclosure::connections() const
{
    QList<Connection> list;
    // Sprylo carries no feed of its own: this one is asked only when configured.
    if (m_ownFeed)
        list << Connection {m_ownFeed->host(), QStringLiteral("About once a day, unless you turn off automatic checks above"),
                            QStringLiteral("Asks whether a newer version exists, sending Sprylo’s version number and nothing "
                                           "about you or your computer. Sprylo never downloads the update: it links to its "
                                           "page, and your package manager installs it.")};
    list << Connection {QStringLiteral("Other apps’ update feeds, Flatpak remotes and the Snap Store"),
                        m_preferences.checkAppUpdates()
                            ? QStringLiteral("When you open Apps, because you turned on app update checks")
                            : QStringLiteral("Only if you choose Check for updates in Apps"),
                        QStringLiteral("Asks each app’s own update feed, over https, for its latest version, the same "
                                       "request the app makes itself, has Flatpak ask its remotes for newer builds, and has "
                                       "snapd ask the Snap Store which snaps have newer revisions. "
                                       "Debian packages are compared with the package lists already on this computer, "
                                       "without going online. Nothing about you or your computer.")};
    return list;
}

void NetworkDisclosure::setShowsConnections(bool shows)
{
    m_showsConnections = shows;
    rebuild();
}

// Empties the list and fills it again from the current state instead of updating rows in place.
// While the list is folded it stops after the clearing, so no rows exist until it is unfolded.
void NetworkDisclosure::rebuild()
{
    m_toggle->setText(m_showsConnections ? QStringLiteral("Hide connections") : QStringLiteral("Show every connection"));
    m_toggle->updateGeometry();
    // Later, not now: the box that turned the checks off may be the one asking.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Taking the item out of the layout leaves the widget a visible child of the list, and
            // deletion waits for the event loop. Hiding it now keeps old rows from showing among
            // the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting a widget's item does not delete
        // the widget.
        delete item;
    }
    // The old box is about to be deleted, so the pointer must not outlive it; it stays null unless
    // a new box is made below.
    m_checkAppUpdates = nullptr;
    m_list->setVisible(m_showsConnections);
    if (!m_showsConnections)
        return;
    m_listLayout->addWidget(
        wrapping(QStringLiteral("Sprylo connects only to these places:"), Fonts::system(textSize), ColorRoles::secondary()));
    for (const Connection& c : connections())
        m_listLayout->addWidget(connectionRow(c));
    // The box exists only while the checks are on, so here it can only turn them off. Unticking it
    // changes the preference, and the rebuild that follows drops this row and switches the entry
    // above to the manual wording.
    if (m_preferences.checkAppUpdates()) {
        auto* row = new QWidget;
        auto* indent = new QHBoxLayout(row);
        // Lined up with the rows' text, past the symbol.
        indent->setContentsMargins(26, 0, 0, 0);
        m_checkAppUpdates = new QCheckBox(QStringLiteral("Check other apps for updates"), row);
        m_checkAppUpdates->setFont(Fonts::system(textSize));
        // Set before the connection is made, so this initial tick does not emit into the
        // preference setter.
        m_checkAppUpdates->setChecked(true);
        connect(m_checkAppUpdates, &QCheckBox::toggled, &m_preferences, &Preferences::setCheckAppUpdates);
        indent->addWidget(m_checkAppUpdates);
        indent->addStretch(1);
        m_listLayout->addWidget(row);
    }
    m_listLayout->addWidget(wrapping(QStringLiteral("Nothing else, ever: not your files, your apps, your memory figures "
                                                    "or your browsing."),
                                     Fonts::system(textSize), ColorRoles::secondary()));
}

} // namespace sprylo
