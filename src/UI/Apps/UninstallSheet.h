#pragma once

#include "Apps/AppUninstaller.h"
#include "Apps/InstalledApp.h"
#include "Apps/Leftover.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

class QDialog;
class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class AppsEngine;
class ActivitySpinner;
class ItemRowDelegate;
class ItemRowModel;
class PrimaryButton;
class RowListView;
class TextLabel;

// The sheet in which the user removes one application with the data they
// keep ticked. It decides which data starts ticked, warns about other copies,
// a running application and one that may not be removed, lets the user quit a
// running one, shows how much goes, and hands the work to the engine. It
// moves nothing itself and never closes itself: it asks its presenter
// (closeRequested) after Cancel and after the application went.
class UninstallSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int height = 520;
    // How long after "Quit" the sheet looks again whether the application still runs.
    static constexpr int quitRecheckMs = 1500;

    UninstallSheet(const InstalledApp& app, const QList<Leftover>& leftovers, AppsEngine& engine, QWidget* parent = nullptr);

    // Shows the sheet window-modal over `over`; `onClosed` runs once it is closed.
    static QDialog* present(QWidget* over, const InstalledApp& app, const QList<Leftover>& leftovers, AppsEngine& engine,
                            std::function<void()> onClosed);

    const InstalledApp& app() const { return m_app; }
    const QList<QUrl>& otherCopies() const { return m_otherCopies; }
    // The ticked leftovers and programs, read from the lists' selections.
    QSet<QUrl> selected() const;
    QSet<QString> selectedPrograms() const;
    // The ticked programs of its own, in the application's order.
    QStringList chosenPrograms() const;
    const AppUninstaller::Removability& removability() const { return m_removability; }
    bool isWorking() const { return m_isWorking; }
    QList<Leftover> chosen() const;
    uint64_t totalBytes() const;

    // Which leftovers start ticked.
    static QSet<QUrl> startingSelection(const QList<Leftover>& leftovers, bool hasOtherCopies);
    // Which of its programs start ticked: those nothing else uses.
    static QSet<QString> startingPrograms(const InstalledApp& app, bool hasOtherCopies);
    // The explanation behind a program's row.
    static QString programInfo(const AppCompanion& program);
    // A leftover's second line and its explanation.
    static QString shortSubtitle(const Leftover& leftover);
    QString subtitle(const Leftover& leftover) const;

    // For tests and the presenter.
    QAbstractButton* cancelButton() const { return m_cancel; }
    PrimaryButton* confirmButton() const { return m_confirm; }
    QAbstractButton* quitButton() const { return m_quit; }
    // "The app": the application, its entries and its programs.
    RowListView* appList() const { return m_appList; }
    // "Its data": the leftovers; null when there are none.
    RowListView* dataList() const { return m_dataList; }
    QString footerTotal() const;
    QString footerNote() const;
    QStringList statusTexts() const;

    // The confirming button's action: hands the ticked data to the engine.
    void confirm();
    // "Quit <name>".
    void quitApp();

Q_SIGNALS:
    void closeRequested();

private:
    // The sheet's parts, top to bottom, as the constructor builds them.
    void buildHeader(QVBoxLayout* column);
    void buildAppSection(QWidget* body, QVBoxLayout* content, const QSet<QString>& startingProgramTicks);
    void buildDataSection(QWidget* body, QVBoxLayout* content, const QSet<QUrl>& startingTicks);
    void buildFooter(QVBoxLayout* column);

    void buildStatus();
    void refresh();
    RowListView* makeList(ItemRowModel* model, const QString& name);
    void reveal(const QModelIndex& index);
    bool isUninstalledByTool() const { return m_app.kind == InstalledApp::Kind::flatpak; }
    bool isRefused() const { return m_removability.kind == AppUninstaller::Removability::Kind::notAllowed; }

    InstalledApp m_app;
    QList<Leftover> m_leftovers;
    QPointer<AppsEngine> m_engine;
    QList<QUrl> m_otherCopies;
    AppUninstaller::Removability m_removability;
    bool m_isWorking = false;

    QWidget* m_status;
    QVBoxLayout* m_statusLayout;
    ItemRowDelegate* m_delegate;
    ItemRowModel* m_appItems;
    RowListView* m_appList;
    ItemRowModel* m_dataItems = nullptr;
    RowListView* m_dataList = nullptr;
    TextLabel* m_total;
    TextLabel* m_note;
    QAbstractButton* m_cancel;
    PrimaryButton* m_confirm;
    ActivitySpinner* m_confirmSpinner;
    QAbstractButton* m_quit = nullptr;
};

} // namespace sprylo
