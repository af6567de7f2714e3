/*
 * Shows what uninstalling an application would take, lets the user tick the optional parts and
 * hands the choice to the engine. The constructor settles the other copies, the starting ticks and
 * the removability, builds the sections from top to bottom, and connects the signals last. From
 * then on the ticks live in the selection models of the lists, and chosen(), chosenPrograms() and
 * totalBytes() read them afresh. m_removability and m_isWorking steer the status area, the footer
 * and whether confirm() may run. present() puts the sheet in a dialog that goes away on
 * closeRequested().
 */
#include "UI/Apps/UninstallSheet.h"

#include "Apps/AppsEngine.h"
#include "Core/ByteFormat.h"
#include "Platform/FileManager.h"
#include "Platform/FileNames.h"
#include "Platform/PlatformPaths.h"
#include "UI/Apps/ItemRowDelegate.h"
#include "UI/Apps/ItemRowModel.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/PageScrollArea.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace sprylo {

namespace {

// The warning strip of a running application.
class WarningStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::continuousRoundedRect(rect(), 8), withOpacity(Palette::warning.in(this), 0.1));
    }
};

// The sheet's page-coloured background.
class SheetFrame : public QDialog {
public:
    SheetFrame(QWidget* parent, UninstallSheet* sheet)
        : QDialog(parent)
        , m_sheet(sheet)
    {
    }

protected:
    // The base class is not called, so Escape does not close the dialog by itself: the handler
    // present() connects to closeRequested() hides and deletes it, just as for the Cancel button.
    void reject() override
    {
        // Escape is Cancel, which waits while the move runs.
        if (m_sheet && !m_sheet->isWorking())
            Q_EMIT m_sheet->closeRequested();
    }

private:
    // Turns null when the sheet is destroyed, which reject() checks before using it.
    QPointer<UninstallSheet> m_sheet;
};

// Gives the folder that holds the item and not the item: path() drops the last component, so
// /a/b/c becomes /a/b before the home folder is abbreviated.
QString folderOf(const QUrl& url)
{
    return FileNames::visible(PlatformPaths::abbreviatingHome(QFileInfo(url.toLocalFile()).path()));
}

} // namespace

UninstallSheet::UninstallSheet(const InstalledApp& app, const QList<Leftover>& leftovers, AppsEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_leftovers(leftovers)
    , m_engine(&engine)
{
    setFixedSize(width, height);
    setAutoFillBackground(true);

    // Other copies: listed ones first, then those the system knows elsewhere.
    const QList<InstalledApp> listed = engine.otherCopies(app);
    // The listed copies are also passed to copiesElsewhere() below. One copy from either source is
    // enough to empty both sets of starting ticks.
    for (const InstalledApp& other : listed)
        m_otherCopies << other.url;
    for (const QString& path : engine.copiesElsewhere(app, listed))
        m_otherCopies << QUrl::fromLocalFile(path);
    const QSet<QUrl> startingTicks = startingSelection(leftovers, !m_otherCopies.isEmpty());
    const QSet<QString> startingProgramTicks = startingPrograms(app, !m_otherCopies.isEmpty());
    // One delegate serves both lists and has to exist before the sections are built, since
    // makeList() installs it and connects to its signals.
    m_delegate = new ItemRowDelegate(this);
    m_removability = AppUninstaller::removability(app, engine.uninstallerSources());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);

    buildHeader(column);

    // The scrolling middle
    auto* scroll = new PageScrollArea(this);
    QWidget* body = scroll->content();
    QVBoxLayout* content = scroll->pageColumn();
    content->setContentsMargins(Spacing::section, Spacing::section, Spacing::section, Spacing::section);
    content->setSpacing(Spacing::xl);

    // Stays empty until buildStatus() fills it, which can happen again later; the layout is kept
    // so the new content lands in the same place.
    m_status = new QWidget(body);
    m_statusLayout = new QVBoxLayout(m_status);
    m_statusLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    content->addWidget(m_status);

    // The starting ticks are set while the sections are built, before selectionChanged is
    // connected. Connected any earlier, they would call refresh() before buildFooter() has made
    // the labels and buttons it writes to.
    buildAppSection(body, content, startingProgramTicks);
    buildDataSection(body, content, startingTicks);
    content->addStretch(1);
    column->addWidget(scroll, 1);
    column->addWidget(new Divider(1.0, this));

    buildFooter(column);

    connect(m_cancel, &QAbstractButton::clicked, this, &UninstallSheet::closeRequested);
    connect(m_confirm, &QAbstractButton::clicked, this, &UninstallSheet::confirm);
    // Return and the keypad's Enter are the confirming button's where the
    // focus is on no button (on a button they press that one).
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // The shortcut does not go through the button, so it checks for itself that the button is
        // showing and enabled.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_confirm->isVisible() && m_confirm->isEnabled())
                confirm();
        });
    }

    // The footer's total follows every tick.
    connect(m_appList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &UninstallSheet::refresh);
    // There is no data list when no leftovers were found.
    if (m_dataList)
        connect(m_dataList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &UninstallSheet::refresh);
    buildStatus();
    // The footer's labels are created empty, and this first call fills them in.
    refresh();
}

void UninstallSheet::buildHeader(QVBoxLayout* column)
{
    // Header
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(Spacing::section, Spacing::section, Spacing::section, Spacing::section);
    headerRow->setSpacing(Spacing::xl);
    headerRow->addWidget(new AppIconView(m_app.icon, 52, header), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Spacing::xxxs);
    titles->addWidget(new TextLabel(QStringLiteral("Uninstall ") + FileNames::visible(m_app.name),
                                    Fonts::system(TextStyle::title3, QFont::DemiBold), ColorRoles::primary(), header));
    // Without a known version the identifier takes its place; the tooltip gives the identifier in
    // both cases.
    auto* second = new TextLabel(m_app.version ? QStringLiteral("Version ") + *m_app.version : m_app.bundleIdentifier,
                                 Fonts::system(TextStyle::footnote), ColorRoles::secondary(), header);
    second->setTextInteractionFlags(Qt::TextSelectableByMouse);
    second->setToolTip(m_app.bundleIdentifier);
    titles->addWidget(second);
    headerRow->addLayout(titles, 1);
    column->addWidget(header);
    column->addWidget(new Divider(1.0, this));
}

void UninstallSheet::buildAppSection(QWidget* body, QVBoxLayout* content, const QSet<QString>& startingProgramTicks)
{
    auto* appSection = new QVBoxLayout;
    appSection->setSpacing(Spacing::xs);
    appSection->addWidget(new SectionLabel(QStringLiteral("The app"), body));
    // The application, the entries that launch it (they go with it), and
    // the program its entry runs, which goes only when ticked.
    m_appItems = new ItemRowModel(this);
    QList<ItemRowEntry> appEntries;
    // The entries get rows of their own, so their bytes are taken out of the application's row.
    // With 1000 bytes without programs and entries of 100 and 50, the application shows 850 and
    // the three rows add up to 1000 again.
    uint64_t entryBytes = 0;
    for (const AppCompanion& c : m_app.companions)
        if (c.role == AppCompanion::Role::entry)
            entryBytes += c.bytes;
    // The sizes are unsigned, so the row falls back to 0 where the entries come to as much as the
    // whole or more; 100 - 150 would wrap round to a huge number.
    const uint64_t ownBytes = m_app.bytesWithoutPrograms();
    appEntries << ItemRowEntry {FileNames::visible(QFileInfo(m_app.path()).fileName()),
                                folderOf(m_app.url),
                                std::nullopt,
                                ownBytes > entryBytes ? ownBytes - entryBytes : 0,
                                m_app.url,
                                true,
                                std::nullopt};
    for (const AppCompanion& companion : m_app.companions) {
        const QUrl url = QUrl::fromLocalFile(companion.path);
        const QString name = FileNames::visible(QFileInfo(companion.path).fileName());
        if (companion.role == AppCompanion::Role::entry) {
            appEntries << ItemRowEntry {name, folderOf(url), std::nullopt, companion.bytes, url, true, std::nullopt};
            continue;
        }
        // A stated reason adds the short remark to the row, while programInfo() gives the reason
        // in full.
        const bool shared = companion.sharedReason.has_value();
        appEntries << ItemRowEntry {name,
                                    folderOf(url) + (shared ? QStringLiteral(" · may be shared") : QString()),
                                    programInfo(companion),
                                    companion.bytes,
                                    url,
                                    false,
                                    std::nullopt};
    }
    m_appItems->setEntries(appEntries);
    m_appList = makeList(m_appItems, QStringLiteral("The app"));
    // The rows must be in the model before they can be looked up. A path without a row is passed
    // over, and Select adds to the ticks already set instead of replacing them.
    for (const QString& path : startingProgramTicks)
        if (const int row = m_appItems->rowOf(QUrl::fromLocalFile(path)); row >= 0)
            m_appList->selectionModel()->select(m_appItems->index(row), QItemSelectionModel::Select);
    appSection->addWidget(card(m_appList, 6, 14));
    content->addLayout(appSection);
}

void UninstallSheet::buildDataSection(QWidget* body, QVBoxLayout* content, const QSet<QUrl>& startingTicks)
{
    auto* dataSection = new QVBoxLayout;
    dataSection->setSpacing(Spacing::xs);
    dataSection->addWidget(new SectionLabel(m_leftovers.isEmpty() ? QStringLiteral("No data found in your home folder")
                                                                  : QStringLiteral("Its data in your home folder"),
                                            body));
    // The model and the list are made only when there is something to show, so code that reads the
    // data ticks has to check m_dataList first.
    if (!m_leftovers.isEmpty()) {
        m_dataItems = new ItemRowModel(this);
        QList<ItemRowEntry> dataEntries;
        // Each row carries two texts: the short one for its second line and the full explanation
        // from subtitle().
        for (const Leftover& leftover : m_leftovers)
            dataEntries << ItemRowEntry {FileNames::visible(QFileInfo(leftover.path()).fileName()),
                                         shortSubtitle(leftover),
                                         subtitle(leftover),
                                         leftover.bytes,
                                         leftover.url,
                                         false,
                                         leftover.match};
        m_dataItems->setEntries(dataEntries);
        m_dataList = makeList(m_dataItems, QStringLiteral("Its data"));
        for (const QUrl& url : startingTicks)
            if (const int row = m_dataItems->rowOf(url); row >= 0)
                m_dataList->selectionModel()->select(m_dataItems->index(row), QItemSelectionModel::Select);
        dataSection->addWidget(card(m_dataList, 6, 14));
    }
    // Follows the list and not the ticks: the remark appears whenever another copy is known, the
    // same condition that leaves all boxes empty at the start.
    if (!m_otherCopies.isEmpty()) {
        QStringList folders;
        for (const QUrl& url : std::as_const(m_otherCopies))
            folders << folderOf(url);
        auto* line = new QHBoxLayout;
        line->setSpacing(Spacing::xxs);
        line->addWidget(new TextLabel(QStringLiteral("Another copy uses this data, so nothing is ticked."),
                                      Fonts::system(TextStyle::footnote, QFont::Medium), ColorRoles::of(Palette::warning), body));
        // Both values go into one arg() call, which fills the places in a single pass. With two
        // chained calls, an application name containing %2 would have the folders put into it.
        line->addWidget(new InfoButton(QStringLiteral("Another copy of %1 is at %2 and uses the same data. Remove it only if "
                                                      "you’re removing every copy.")
                                           .arg(FileNames::visible(m_app.name), folders.join(QStringLiteral(", "))),
                                       QStringLiteral("the other copy"), 11, body));
        line->addStretch(1);
        dataSection->addLayout(line);
    }
    // Shown whether or not other data was found, since the list may be incomplete in either case.
    if (!m_engine->includesContainers()) {
        dataSection->addWidget(new TextLabel(QStringLiteral("Sandboxed apps’ data needs home folder access to be included."),
                                             Fonts::system(TextStyle::footnote), ColorRoles::secondary(), body));
    }
    content->addLayout(dataSection);
}

void UninstallSheet::buildFooter(QVBoxLayout* column)
{
    // Footer
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    footerRow->setSpacing(Spacing::m);
    auto* footerTexts = new QVBoxLayout;
    footerTexts->setSpacing(Spacing::hairline);
    // Both labels start empty; refresh() writes their texts and hides whichever has none.
    m_total = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)),
                            ColorRoles::primary(), footer);
    m_note = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), footer);
    m_note->setWrapping(true);
    footerTexts->addWidget(m_total);
    footerTexts->addWidget(m_note);
    footerRow->addLayout(footerTexts, 1);
    m_cancel = new StandardButton(QStringLiteral("Cancel"), StandardButton::ControlSize::regular, footer);
    footerRow->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_confirm = new PrimaryButton(isUninstalledByTool() ? QStringLiteral("Uninstall") : QStringLiteral("Move to Trash"), footer);
    // The spinner is a child of the button but in no layout, so refresh() centres it by hand when
    // work starts.
    m_confirmSpinner = new ActivitySpinner(14, m_confirm);
    m_confirmSpinner->hide();
    footerRow->addWidget(m_confirm, 0, Qt::AlignVCenter);
    column->addWidget(footer);
}

QDialog* UninstallSheet::present(QWidget* over, const InstalledApp& app, const QList<Leftover>& leftovers, AppsEngine& engine,
                                 std::function<void()> onClosed)
{
    // The sheet has no parent at first and passes to the dialog with setParent() below, so
    // deleting the dialog deletes the sheet as well. The returned dialog deletes itself after
    // closing, and callers should not hold on to the plain pointer beyond that.
    auto* sheet = new UninstallSheet(app, leftovers, engine);
    auto* dialog = new SheetFrame(over ? over->window() : nullptr, sheet);
    dialog->setWindowTitle(QStringLiteral("Uninstall ") + FileNames::visible(app.name));
    dialog->setWindowModality(Qt::WindowModal);
    Appearance::setFor(dialog, Appearance::of(over));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    sheet->setParent(dialog);
    ControlPalette::follow(dialog);
    layout->addWidget(sheet);
    // The signal comes from the sheet, a child of the dialog, so deleting the dialog at once would
    // destroy the sender in the middle of its own signal. Hiding takes it off the screen now, and
    // deleteLater() waits for the event loop.
    QObject::connect(sheet, &UninstallSheet::closeRequested, dialog, [dialog] {
        dialog->hide();
        dialog->deleteLater();
    });
    // Tied to destruction and not to closeRequested(), so onClosed also runs when the parent
    // window takes the dialog down with it.
    QObject::connect(dialog, &QObject::destroyed, dialog, [onClosed] {
        if (onClosed)
            onClosed();
    });
    // It opens on the safe answer, with the ring showing where the focus is.
    sheet->cancelButton()->setFocus(Qt::OtherFocusReason);
    // open() returns at once and blocks just the parent window; the outcome arrives through
    // signals.
    dialog->open();
    return dialog;
}

RowListView* UninstallSheet::makeList(ItemRowModel* model, const QString& name)
{
    auto* list = new RowListView;
    list->setModel(model);
    list->setItemDelegate(m_delegate);
    list->setUniformItemSizes(true);
    list->setTickable(true);
    list->setAccessibleName(name);
    // Both lists share the delegate, so each signal reaches the handlers of both. Comparing the
    // models lets just the list that owns the row respond; a click on a data row passes the app
    // list's handler without effect. With the list as context, the connection ends with it.
    connect(m_delegate, &ItemRowDelegate::toggleRequested, list, [list](const QModelIndex& index) {
        if (index.model() == list->model())
            list->toggleTick(index);
    });
    connect(m_delegate, &ItemRowDelegate::revealRequested, list, [this, list](const QModelIndex& index) {
        if (index.model() == list->model())
            reveal(index);
    });
    connect(m_delegate, &ItemRowDelegate::infoRequested, list, [list](const QModelIndex& index, const QPoint& at) {
        if (index.model() == list->model())
            QToolTip::showText(at, index.data(Qt::AccessibleDescriptionRole).toString(), list->viewport());
    });
    connect(list, &RowListView::menuRequested, list, [this, list](const QModelIndex& index, const QPoint& at) {
        auto* menu = new QMenu(list);
        // Rows may change while the menu is open. The persistent index follows its row or turns
        // invalid, and reveal() ignores an invalid one.
        menu->addAction(QStringLiteral("Show in Folder"), this, [this, index = QPersistentModelIndex(index)] { reveal(index); });
        list->popUpMenu(menu, at);
    });
    return list;
}

void UninstallSheet::reveal(const QModelIndex& index)
{
    // The cast relies on the index coming from an ItemRowModel, which holds for the lists made by
    // makeList().
    if (index.isValid())
        FileManager::reveal(static_cast<const ItemRowModel*>(index.model())->item(index).url.toLocalFile());
}

QSet<QUrl> UninstallSheet::selected() const
{
    QSet<QUrl> urls;
    // Without a data list there is nothing to tick, and the result is empty.
    if (m_dataList)
        for (const QModelIndex& index : m_dataList->selectionModel()->selectedIndexes())
            urls.insert(m_dataItems->item(index).url);
    return urls;
}

// Collects the paths of all selected rows of the app list, whatever they stand for. Callers
// compare them with the companions whose role is program, so other paths in the set have no
// effect.
QSet<QString> UninstallSheet::selectedPrograms() const
{
    QSet<QString> paths;
    for (const QModelIndex& index : m_appList->selectionModel()->selectedIndexes())
        paths.insert(m_appItems->item(index).url.toLocalFile());
    return paths;
}

// Decides which data starts ticked; the user can change all of it afterwards. With another copy
// about, nothing is. Otherwise the kind is looked at first and then how the item was matched.
QSet<QUrl> UninstallSheet::startingSelection(const QList<Leftover>& leftovers, bool hasOtherCopies)
{
    QSet<QUrl> selected;
    if (hasOtherCopies)
        return selected;
    for (const Leftover& l : leftovers) {
        // These three kinds start unticked however well they match. For the others an identifier
        // or program match is enough, while a match by name counts only for a cache. A cache named
        // after the application starts ticked, another folder with just its name does not, and a
        // container with the exact identifier does not either.
        const bool keptKind = l.kind == LeftoverKind::containers || l.kind == LeftoverKind::groupContainers
            || l.kind == LeftoverKind::applicationSupport;
        if (!keptKind && (l.match != Leftover::Match::appName || l.isCacheNamedAfterApp))
            selected.insert(l.url);
    }
    return selected;
}

QSet<QString> UninstallSheet::startingPrograms(const InstalledApp& app, bool hasOtherCopies)
{
    // Only a program nothing else uses starts ticked; with another copy of
    // the application about, nothing does.
    QSet<QString> selected;
    if (hasOtherCopies)
        return selected;
    // Entries are left out because they go with the application and need no tick.
    for (const AppCompanion& c : app.companions)
        if (c.role == AppCompanion::Role::program && !c.sharedReason)
            selected.insert(c.path);
    return selected;
}

QString UninstallSheet::programInfo(const AppCompanion& program)
{
    if (program.sharedReason)
        return QStringLiteral("The program this app’s entry runs. ") + *program.sharedReason
            + QStringLiteral(" Tick it only if nothing else needs it.");
    return QStringLiteral("The program this app’s entry runs. Nothing else on your computer starts it, so it’s ticked.");
}

// Walks the companions and not the ticked set, which gives the application's own order and keeps
// out anything that is not a program. This is the list confirm() hands to the engine.
QStringList UninstallSheet::chosenPrograms() const
{
    QStringList paths;
    const QSet<QString> ticked = selectedPrograms();
    for (const AppCompanion& c : m_app.companions)
        if (c.role == AppCompanion::Role::program && ticked.contains(c.path))
            paths << c.path;
    return paths;
}

QString UninstallSheet::shortSubtitle(const Leftover& leftover)
{
    const QString place = FileNames::visible(LeftoverKinds::displayPlace(leftover.kind, leftover.path()));
    // The short remark depends on the kind, and for application support on the match too: found by
    // identifier it gets the remark about your work, found otherwise it shows the bare place.
    switch (leftover.kind) {
    case LeftoverKind::applicationSupport:
        return leftover.match == Leftover::Match::bundleIdentifier ? place + QStringLiteral(" · may hold your work") : place;
    case LeftoverKind::containers: return place + QStringLiteral(" · may hold your work");
    case LeftoverKind::groupContainers: return place + QStringLiteral(" · shared with other apps");
    default: return place;
    }
}

// Builds the long text in three steps: the place with the explanation of its kind, then how the
// item was matched, then a caution for kinds that may hold or share more than this application's
// throwaway data.
QString UninstallSheet::subtitle(const Leftover& leftover) const
{
    // The explanation gets a full stop only when it lacks one, so the sentences that follow join
    // on without a doubled or missing stop.
    const QString explanation = LeftoverKinds::explanation(leftover.kind);
    QString text = FileNames::visible(LeftoverKinds::displayPlace(leftover.kind, leftover.path())) + QStringLiteral(": ")
        + explanation + (explanation.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + QLatin1Char(' ');
    // The branches are tried in order: identifier, program, cache by name, and any other match
    // last. A new kind of match without a branch of its own would get the wording for a shared
    // name.
    if (leftover.match == Leftover::Match::bundleIdentifier) {
        text += QStringLiteral("Named with %1, this app’s own identifier.").arg(m_app.bundleIdentifier);
    } else if (leftover.match == Leftover::Match::program) {
        text += QStringLiteral("It starts this app’s own program, so it’s ticked.");
    } else if (leftover.isCacheNamedAfterApp) {
        text += QStringLiteral("Named after the app. It’s a cache, which rebuilds itself, so it’s ticked even though another "
                               "app could share the name.");
    } else {
        text += QStringLiteral("Named after the app, but another app could use the same name, so it isn’t ticked. Check it "
                               "in your file manager first.");
    }
    // Application support gets its caution only for an identifier match, since the text for a name
    // match has already told the user to look first. The two container kinds get theirs for every
    // match.
    if (leftover.kind == LeftoverKind::applicationSupport && leftover.match == Leftover::Match::bundleIdentifier)
        text += QStringLiteral(" It can hold what you made in the app, such as notes, snippets or settings, so it isn’t "
                               "ticked. Tick it if you won’t reinstall the app.");
    else if (leftover.kind == LeftoverKind::containers)
        text += QStringLiteral(" It can hold what you made in the app, such as notes or documents, so it isn’t ticked. Check "
                               "it in your file manager first.");
    else if (leftover.kind == LeftoverKind::groupContainers)
        text += QStringLiteral(" The developer’s other apps may share it, so it isn’t ticked. Check it in your file manager "
                               "first.");
    return text;
}

QList<Leftover> UninstallSheet::chosen() const
{
    // The set has no order, so the result is gathered from m_leftovers and keeps its sequence.
    const QSet<QUrl> ticked = selected();
    QList<Leftover> result;
    for (const Leftover& l : m_leftovers)
        if (ticked.contains(l.url))
            result << l;
    return result;
}

// Adds up what confirm() would hand over at this moment: the application with its entries, the
// ticked programs and the ticked data. With 1000 bytes without programs, a ticked program of 200
// and data of 300 the total is 1500. Unticked programs and data count for nothing.
uint64_t UninstallSheet::totalBytes() const
{
    uint64_t programs = 0;
    const QSet<QString> ticked = selectedPrograms();
    for (const AppCompanion& c : m_app.companions)
        if (c.role == AppCompanion::Role::program && ticked.contains(c.path))
            programs += c.bytes;
    // The namespace is spelled out because this member hides the free function of the same name.
    return m_app.bytesWithoutPrograms() + programs + sprylo::totalBytes(chosen());
}

// An empty text makes refresh() hide the label.
QString UninstallSheet::footerTotal() const
{
    // Nothing goes anywhere from here when the app can't be removed.
    if (isRefused())
        return {};
    return ByteFormat::diskBytes(totalBytes())
        + (isUninstalledByTool() ? QStringLiteral(" to remove") : QStringLiteral(" to the Trash"));
}

// The order of the tests matters: a refusal outranks everything, then work in progress, and the
// standing advice comes last.
QString UninstallSheet::footerNote() const
{
    // Where it can't be removed, the footer says how it is removed instead.
    if (isRefused())
        return AppUninstaller::removalRoad(m_app);
    if (m_isWorking)
        return isUninstalledByTool() ? QStringLiteral("Uninstalling…") : QStringLiteral("Moving to the Trash…");
    return isUninstalledByTool() ? QStringLiteral("Flatpak uninstalls the app; the data you tick goes to the Trash.")
                                 : QStringLiteral("Put it back from your file manager until you empty the Trash.");
}

// Reads the texts from the labels on show, at any depth under m_status, so the list is empty when
// buildStatus() had nothing to report.
QStringList UninstallSheet::statusTexts() const
{
    QStringList texts;
    for (const TextLabel* label : m_status->findChildren<TextLabel*>())
        texts << label->text();
    return texts;
}

void UninstallSheet::buildStatus()
{
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. Doing it at once keeps statusTexts() from finding labels of the previous state.
    while (QLayoutItem* item = m_statusLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old button went with its strip, so the pointer is cleared before the switch; only the
    // running case sets it again.
    m_quit = nullptr;
    // A removable application adds nothing, a running one gets a warning with a way to quit it,
    // and one that is not allowed gets the reason without a button.
    switch (m_removability.kind) {
    case AppUninstaller::Removability::Kind::removable: break;
    case AppUninstaller::Removability::Kind::running: {
        auto* strip = new WarningStrip(m_status);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(Spacing::m, Spacing::m, Spacing::m, Spacing::m);
        row->setSpacing(Spacing::m);
        row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, ColorRoles::of(Palette::warning), strip));
        auto* text = new TextLabel(FileNames::visible(m_app.name) + QStringLiteral(" is open. Quit it first, so nothing is lost."),
                                   Fonts::system(TextStyle::callout), ColorRoles::primary(), strip);
        text->setWrapping(true);
        row->addWidget(text, 1);
        m_quit = new StandardButton(QStringLiteral("Quit ") + FileNames::visible(m_app.name), StandardButton::ControlSize::small,
                                    strip);
        connect(m_quit, &QAbstractButton::clicked, this, &UninstallSheet::quitApp);
        row->addWidget(m_quit, 0, Qt::AlignVCenter);
        m_statusLayout->addWidget(strip);
        break;
    }
    case AppUninstaller::Removability::Kind::notAllowed: {
        auto* line = new QWidget(m_status);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        row->setSpacing(Spacing::xs);
        row->addWidget(new SymbolView(QStringLiteral("lock.fill"), 12, ColorRoles::secondary(), line), 0, Qt::AlignTop);
        auto* text = new TextLabel(FileNames::visible(m_app.name) + QStringLiteral(" can’t be removed from here. ")
                                       + m_removability.reason,
                                   Fonts::system(TextStyle::callout), ColorRoles::secondary(), line);
        text->setWrapping(true);
        row->addWidget(text, 1);
        m_statusLayout->addWidget(line);
        break;
    }
    }
    // Hidden when empty, so it takes no space or gap in the column above the first section.
    m_status->setVisible(m_removability.kind != AppUninstaller::Removability::Kind::removable);
}

// Brings the footer in line with the ticks, m_removability and m_isWorking. It keeps no state of
// its own about what changed, so it can be called after any of them changes, and has to be, since
// nothing else updates these widgets.
void UninstallSheet::refresh()
{
    m_total->setText(footerTotal());
    m_total->setVisible(!m_total->text().isEmpty());
    m_note->setText(footerNote());
    m_note->setVisible(!m_note->text().isEmpty());
    m_confirm->setVisible(!isRefused());
    m_cancel->setEnabled(!m_isWorking);
    // A running application leaves the button disabled until a recheck finds it removable; work in
    // progress disables it as well, so a second click cannot start another run.
    const bool canConfirm = m_removability.kind == AppUninstaller::Removability::Kind::removable && !m_isWorking;
    m_confirm->setEnabled(canConfirm);
    m_confirmSpinner->setVisible(m_isWorking);
    // The text and the symbol make way for the spinner while work runs, and return with the first
    // refresh() after it.
    m_confirm->setText(m_isWorking ? QString()
                                   : (isUninstalledByTool() ? QStringLiteral("Uninstall") : QStringLiteral("Move to Trash")));
    m_confirm->setSymbolName(m_isWorking || isUninstalledByTool() ? QString() : QStringLiteral("trash"));
    if (m_isWorking) {
        // Emptying the text makes the button want less room, but its width is still the old one
        // until the layout runs again. Fixing that as the minimum keeps the button from shrinking.
        // The spinner is then centred: 120 wide with a spinner of 14 puts it at 53.
        m_confirm->setMinimumWidth(m_confirm->width());
        m_confirmSpinner->move((m_confirm->width() - m_confirmSpinner->width()) / 2,
                               (m_confirm->height() - m_confirmSpinner->height()) / 2);
    }
}

void UninstallSheet::quitApp()
{
    if (!m_engine)
        return;
    m_engine->quit(m_app);
    QPointer<UninstallSheet> self(this);
    // Quitting takes time, so the state is read again after a delay. If the application is still
    // open by then, buildStatus() sets up the same strip with a fresh button and the user can try
    // again. The delay also means that the button is not deleted during its own click.
    QTimer::singleShot(quitRecheckMs, this, [self] {
        if (!self || !self->m_engine)
            return;
        self->m_removability = AppUninstaller::removability(self->m_app, self->m_engine->uninstallerSources());
        self->buildStatus();
        self->refresh();
    });
}

void UninstallSheet::confirm()
{
    // Both the button and the shortcuts lead here, so the conditions are checked again instead of
    // relying on the button being disabled.
    if (!m_engine || m_isWorking || m_removability.kind != AppUninstaller::Removability::Kind::removable)
        return;
    // Set before the engine is called, so the footer already shows the work and a callback that
    // came straight away would still leave the flag cleared.
    m_isWorking = true;
    refresh();
    // The work may outlast the sheet or the engine, so the callback holds guarded pointers and its
    // own copy of the location.
    QPointer<UninstallSheet> self(this);
    QPointer<AppsEngine> engine = m_engine;
    const QUrl url = m_app.url;
    // The ticks are read once, here; the engine gets lists that later changes to the selection do
    // not touch.
    m_engine->uninstall(m_app, chosen(), chosenPrograms(), [self, engine, url] {
        if (!self)
            return;
        self->m_isWorking = false;
        self->refresh();
        // The engine's list decides the outcome. While it still has an application at this
        // location the sheet stays open and usable; when it is no longer listed, or the engine
        // itself is gone, the sheet asks to be closed.
        const bool stillListed = engine
            && std::any_of(engine->apps().cbegin(), engine->apps().cend(), [&url](const InstalledApp& a) { return a.url == url; });
        if (!stillListed)
            Q_EMIT self->closeRequested();
    });
}

} // namespace sprylo
