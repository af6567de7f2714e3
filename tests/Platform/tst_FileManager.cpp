/*
 * Checks that revealing a path asks the desktop's file manager over D-Bus first, and opens the
 * containing folder through a callback when that cannot be done. A private bus keeps the tests
 * away from the real session, and a fake service records the calls it gets. Opening the Trash
 * works through the same kind of callback, whose return value says whether the URL was taken and
 * so decides if a further one is tried.
 */
#include "Platform/FileManager.h"

#include "Patience.h"
#include "PrivateBus.h"
#include "TestHome.h"

#include <QDBusConnection>
#include <QtTest>

using namespace sprylo;

namespace {

// A file manager on the test's bus that remembers what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        // One element is added per call, not per item, so the size of the list shows whether
        // several items came together.
        shown << uris;
    }
};

} // namespace

class TestFileManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheItemThroughTheFileManager()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        test::PrivateBus bus;
        QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
        FakeFileManager manager;
        // The object is registered before the service name, so a caller that sees the name finds
        // the object already there.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        QList<QUrl> opened;
        FileManager::reveal(QStringLiteral("/home/ada/My Apps/firefox.desktop"), bus.connect(QStringLiteral("sprylo")),
                            [&](const QUrl& folder) {
                                opened << folder;
                                return true;
                            });
        // The call crosses the bus, so the event loop has to run before the fake manager sees it.
        QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 1, test::patienceMs);
        // Items travel as URIs, not as plain paths: the space in "My Apps" becomes %20.
        QCOMPARE(manager.shown.first(), QStringList {"file:///home/ada/My%20Apps/firefox.desktop"});
        // Gives a fallback that came late the time to show itself. Without the wait, the check
        // below could pass too early.
        QTest::qWait(100);
        QVERIFY(opened.isEmpty());

        // Several items go in one call, so they are selected together.
        FileManager::reveal(QStringList {QStringLiteral("/home/ada/.ollama"), QStringLiteral("/home/ada/.cache/ollama")},
                            bus.connect(QStringLiteral("sprylo")), [&](const QUrl& folder) {
                                opened << folder;
                                return true;
                            });
        QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 2, test::patienceMs);
        QCOMPARE(manager.shown.last(), (QStringList {"file:///home/ada/.ollama", "file:///home/ada/.cache/ollama"}));
    }

    // The Trash as the desktop shows it, else its files/ folder.
    void opensTheTrash()
    {
        test::TestHome home;
        QList<QUrl> asked;
        FileManager::openTrash([&](const QUrl& url) {
            asked << url;
            return true;
        });
        // The first URL was taken, so the local folder is not asked for as well.
        QCOMPARE(asked, QList<QUrl> {QUrl(QStringLiteral("trash:///"))});
        asked.clear();
        FileManager::openTrash([&](const QUrl& url) {
            asked << url;
            return url.isLocalFile();
        });
        QCOMPARE(asked,
                 (QList<QUrl> {QUrl(QStringLiteral("trash:///")),
                               QUrl::fromLocalFile(home.dataHome() + QStringLiteral("/Trash/files"))}));
        // Nothing took either: the caller is told.
        QVERIFY(!FileManager::openTrash([](const QUrl&) { return false; }));
    }

    void opensTheFolderWithoutOne()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        test::PrivateBus bus;
        QList<QUrl> opened;
        // This bus works but nobody owns the file manager's name, so the fallback comes after a
        // failed call and has to be waited for.
        FileManager::reveal(QStringLiteral("/home/ada/apps/firefox.desktop"), bus.connect(QStringLiteral("sprylo")),
                            [&](const QUrl& folder) {
                                opened << folder;
                                return true;
                            });
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, test::patienceMs);
        QCOMPARE(opened.first(), QUrl::fromLocalFile(QStringLiteral("/home/ada/apps")));

        // No bus at all: straight to the folder.
        opened.clear();
        FileManager::reveal(QStringLiteral("/tmp/x/y"), QDBusConnection(QStringLiteral("not-connected")), [&](const QUrl& folder) {
            opened << folder;
            return true;
        });
        // Compared without waiting: with no connection the callback has to run before reveal
        // returns.
        QCOMPARE(opened, QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    }
};

QTEST_GUILESS_MAIN(TestFileManager)
#include "tst_FileManager.moc"
