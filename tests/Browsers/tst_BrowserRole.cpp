/*
 * Checks which role BrowserRoles::classify gives a process from its engine, name, arguments and
 * main-process flag. classify_data fills a table and Qt Test calls classify once for each row, so
 * a new case needs a row and no new code. The rows also fix what wins over what: the main-process
 * flag beats a --type argument, the crashpad name does too, and services is the answer when
 * nothing more specific fits.
 */
#include "Browsers/BrowserRole.h"

#include <QtTest>

using namespace sprylo;

class TestBrowserRole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classify_data()
    {
        QTest::addColumn<Browser::Engine>("engine");
        // The rows pass plain literals for this column; Qt Test turns a const char* into the
        // QString that QFETCH asks for.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("isMain");
        QTest::addColumn<BrowserRole>("role");

        using E = Browser::Engine;
        const QString chrome = QStringLiteral("/opt/google/chrome/chrome");
        // These arguments alone would give pages, as in the next row; isMain being true is what
        // makes it browser.
        QTest::newRow("main process wins over --type")
            << E::chromium << "chrome" << QStringList {chrome, "--type=renderer"} << true << BrowserRole::browser;
        QTest::newRow("renderer") << E::chromium << "chrome" << QStringList {chrome, "--type=renderer", "--lang=en"} << false
                                  << BrowserRole::pages;
        // The extra flag turns what would be pages into extensions, and it stands before --type
        // here, so stopping at --type=renderer is not enough.
        QTest::newRow("extension renderer") << E::chromium << "chrome"
                                            << QStringList {chrome, "--extension-process", "--type=renderer"} << false
                                            << BrowserRole::extensions;
        QTest::newRow("gpu") << E::chromium << "chrome" << QStringList {chrome, "--type=gpu-process"} << false
                             << BrowserRole::graphics;
        QTest::newRow("utility") << E::chromium << "chrome" << QStringList {chrome, "--type=utility"} << false
                                 << BrowserRole::services;
        // Letting the last --type win would give pages here.
        QTest::newRow("first --type counts")
            << E::chromium << "chrome" << QStringList {chrome, "--type=gpu-process", "--type=renderer"} << false
            << BrowserRole::graphics;
        // The capital R matches no known type, so the process falls back to services instead of
        // pages.
        QTest::newRow("value compared exactly")
            << E::chromium << "chrome" << QStringList {chrome, "--type=Renderer"} << false << BrowserRole::services;
        QTest::newRow("crashpad whatever its arguments")
            << E::chromium << "chrome_crashpad" << QStringList {chrome, "--type=renderer"} << false << BrowserRole::services;
        QTest::newRow("no arguments") << E::chromium << "chrome" << QStringList {} << false << BrowserRole::services;
        QTest::newRow("webkit content") << E::webkit << "com.apple.WebKit.WebContent" << QStringList {} << false
                                        << BrowserRole::pages;
        QTest::newRow("webkit gpu") << E::webkit << "com.apple.WebKit.GPU" << QStringList {} << false << BrowserRole::graphics;
        // Upper case in the middle of the name must still match, unlike the case-sensitive --type
        // values above.
        QTest::newRow("webkit extension any case")
            << E::webkit << "Safari EXTENSION host" << QStringList {} << false << BrowserRole::extensions;
        QTest::newRow("webkit networking") << E::webkit << "com.apple.WebKit.Networking" << QStringList {} << false
                                           << BrowserRole::services;
        // The role word comes last, after a flag and a number, so the test for it cannot rely on a
        // fixed position near the start.
        QTest::newRow("gecko tab") << E::gecko << "Isolated Web Co"
                                   << QStringList {"/usr/lib/firefox-esr/firefox-esr", "-contentproc", "12", "tab"} << false
                                   << BrowserRole::pages;
        QTest::newRow("gecko gpu") << E::gecko << "firefox-esr" << QStringList {"firefox-esr", "gpu"} << false
                                   << BrowserRole::graphics;
        QTest::newRow("gecko extension") << E::gecko << "WebExtensions" << QStringList {"firefox", "extension"} << false
                                         << BrowserRole::extensions;
        // The name suggests a page, but without arguments a gecko process is not guessed from it
        // and stays under services.
        QTest::newRow("gecko unreadable") << E::gecko << "Web Content" << QStringList {} << false << BrowserRole::services;
    }

    void classify()
    {
        QFETCH(Browser::Engine, engine);
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(bool, isMain);
        QFETCH(BrowserRole, role);
        QCOMPARE(BrowserRoles::classify(engine, name, arguments, isMain), role);
    }
};

// No window is needed, so this runs without a display. The moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBrowserRole)
#include "tst_BrowserRole.moc"
