/*
 * Follows a desktop entry from its Exec line to a running process. The first tests turn entries
 * into argument lists and scope names without starting the entry's program; the later ones launch
 * real shell scripts from a fixture tree and watch what they do. For the scope, FakeSystemd
 * answers on a private bus and keeps each request, so that the pid it was sent can be compared
 * with the one launch() returned. The scripts report back through files, and /proc tells which
 * session a process is in and whether it is gone.
 */
#include "Platform/AppLauncher.h"
#include "Platform/CgroupPlacement.h"
#include "Platform/ToolRunner.h"

#include "FixtureTree.h"
#include "Patience.h"
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

#include <optional>
#include <unistd.h>

using namespace sprylo;

namespace {

// The user's systemd as far as the launcher uses it: it notes each
// transient unit it is asked for, with the pids to move into it.
class FakeSystemd : public QDBusVirtualObject {
public:
    struct Request {
        QString name;
        QString mode;
        QList<uint> pids;
    };
    QList<Request> requests;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The method takes a name, a mode, the properties and the auxiliary units. Returning false
        // leaves the call unhandled, and Qt then answers it with an error.
        if (message.member() != QLatin1String("StartTransientUnit") || message.arguments().size() != 4)
            return false;
        Request r {message.arguments().at(0).toString(), message.arguments().at(1).toString(), {}};
        const QDBusArgument properties = message.arguments().at(2).value<QDBusArgument>();
        // The argument is read as a stream, so the calls must follow its signature a(sv): each
        // begin needs its end, and every property is read in full to reach the next one, also
        // those that are then dropped.
        properties.beginArray();
        while (!properties.atEnd()) {
            QString name;
            QDBusVariant value;
            properties.beginStructure();
            properties >> name >> value;
            properties.endStructure();
            // The variant holds an array of its own that is still marshalled, hence the second
            // QDBusArgument to stream the pids from.
            if (name == QLatin1String("PIDs"))
                value.variant().value<QDBusArgument>() >> r.pids;
        }
        properties.endArray();
        requests << r;
        // The method's reply is the path of the queued job. Without a reply the caller would be
        // left waiting until its call times out.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath("/org/freedesktop/systemd1/job/1"))));
        return true;
    }
};

QString readAll(const QString& path)
{
    // A file that cannot be opened reads like an empty one; sessionOf() relies on this when the
    // process is already gone.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The session of a process, from /proc/PID/stat ("pid (name) state parent group session ...").
std::optional<qint64> sessionOf(int64_t pid)
{
    const QByteArray line = readAll(QStringLiteral("/proc/%1/stat").arg(pid)).toUtf8();
    // The name may itself hold spaces and parentheses, so the fields are counted from the last
    // one. "42 (a) b) S 1 42 40" leaves "S 1 42 40" after the parenthesis and the space, and index
    // 3 is the session, 40.
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (close < 0 || fields.size() < 4)
        return std::nullopt;
    return fields.at(3).toLongLong();
}

} // namespace

class TestAppLauncher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandFromTheExecLine()
    {
        test::FixtureTree tree;
        const QString tool = tree.write(QStringLiteral("bin/my tool"), "#!/bin/sh\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString path = tree.write(QStringLiteral("apps/org.example.Tool.desktop"),
                                        "[Desktop Entry]\nType=Application\nName=Tool\nIcon=tool\nExec=\"" + tool.toUtf8()
                                            + "\" --name=%c %U --entry %k \"semi;colon $HOME\" 100%%\n");
        const auto entry = DesktopEntry::load(path);
        QVERIFY(entry);
        // %c becomes the Name, %k the path of the entry and %% a single percent sign. %U
        // disappears without leaving an empty argument, as no files are given, and inside the
        // quotes the semicolon and $HOME stay plain text.
        QCOMPARE(AppLauncher::command(*entry),
                 std::optional(QStringList {tool, "--name=Tool", "--entry", path, "semi;colon $HOME", "100%"}));

        // A program named without a folder is found on PATH.
        const auto onPath = DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=T\nExec=true %f\n");
        QCOMPARE(AppLauncher::command(*onPath), std::optional(QStringList {QStandardPaths::findExecutable("true")}));

        // Each of these parses, as the result is dereferenced, but gives no command: a program
        // that is not found, a Link despite its Exec line, an entry without Exec, and a quote that
        // is never closed.
        for (const QByteArray& text : {QByteArray("[Desktop Entry]\nType=Application\nName=T\nExec=no-such-program-here\n"),
                                       QByteArray("[Desktop Entry]\nType=Link\nName=T\nURL=https://example.org\nExec=true\n"),
                                       QByteArray("[Desktop Entry]\nType=Application\nName=T\n"),
                                       QByteArray("[Desktop Entry]\nType=Application\nName=T\nExec=\"true\n")})
            QVERIFY2(!AppLauncher::command(*DesktopEntry::parse(text)), text.constData());
    }

    void scopeNamesAreEscapedAsSystemdDoes()
    {
        const QString name = AppLauncher::scopeName(QStringLiteral("firefox-esr"), 4242);
        // Hyphens separate the parts of the unit's name, so the one inside the id is written as
        // \x2d; otherwise parseUnit() could not tell where the id ends.
        QCOMPARE(name, QStringLiteral("app-sprylo-firefox\\x2desr-4242.scope"));
        // The running applications read it back as this application.
        const auto unit = CgroupPlacement::parseUnit(name);
        QVERIFY(unit);
        QCOMPARE(unit->id, QStringLiteral("firefox-esr"));
        QCOMPARE(unit->launcher, QStringLiteral("sprylo"));
        const QString escape = QStandardPaths::findExecutable(QStringLiteral("systemd-escape"));
        if (!escape.isEmpty()) {
            // Where systemd's own tool is installed, it is the reference for the escaping. Its
            // output ends in a newline, which is trimmed before the comparison.
            const auto escaped = ToolRunner::system().run(escape, {QStringLiteral("org.example.My-App_2")}, 5);
            QVERIFY(escaped);
            QCOMPARE(AppLauncher::scopeName(QStringLiteral("org.example.My-App_2"), 1),
                     QStringLiteral("app-sprylo-%1-1.scope").arg(QString::fromUtf8(*escaped).trimmed()));
        }
    }

    void launchesWithoutAShellIntoAScopeOfItsOwn()
    {
        if (!test::PrivateBus::isAvailable())
            QSKIP("dbus-daemon is not installed");
        test::FixtureTree tree;
        const QString out = tree.path(QStringLiteral("out.txt"));
        const QString work = tree.mkdir(QStringLiteral("work"));
        // The script writes to a temporary name and renames it at the end, so the test, which
        // polls for the file, cannot read it half written. It prints its folder first, then each
        // argument in brackets.
        const QString script = tree.write(
            QStringLiteral("bin/app"),
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$OUTFILE.tmp\"; mv \"$OUTFILE.tmp\" \"$OUTFILE\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entry = tree.write(QStringLiteral("apps/org.example.My-App.desktop"),
                                         "[Desktop Entry]\nType=Application\nName=My App\nPath=" + work.toUtf8()
                                             + "\nExec=" + script.toUtf8() + " \"$(touch pwned)\" %u `id`\n");
        // The launched script inherits this variable, so it has to be set before launch().
        qputenv("OUTFILE", out.toUtf8());

        test::PrivateBus bus;
        QVERIFY(bus.isValid());
        FakeSystemd systemd;
        QDBusConnection service = bus.connect(QStringLiteral("systemd"));
        QVERIFY(service.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), &systemd));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.systemd1")));

        AppLauncher launcher(AppLauncher::Options {bus.connect(QStringLiteral("launcher")), true});
        const auto pid = launcher.launch(entry);
        QVERIFY(pid && *pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), test::patienceMs);
        // Each argument arrived as written: nothing was run by a shell.
        QCOMPARE(readAll(out), work + QStringLiteral("\n[$(touch pwned)]\n[`id`]\n"));
        // Had a shell run the substitution, its relative path would have put the file in the
        // entry's Path folder.
        QVERIFY(!QFile::exists(work + QStringLiteral("/pwned")));
        // The fake service lives in this process, so its request is waited for with the event loop
        // running.
        QTRY_COMPARE_WITH_TIMEOUT(systemd.requests.size(), 1, test::patienceMs);
        QCOMPARE(systemd.requests.first().name, AppLauncher::scopeName(QStringLiteral("org.example.My-App"), *pid));
        QCOMPARE(systemd.requests.first().mode, QStringLiteral("fail"));
        QCOMPARE(systemd.requests.first().pids, QList<uint> {uint(*pid)});

        QVERIFY(!launcher.launch(tree.path(QStringLiteral("apps/missing.desktop"))));
        qunsetenv("OUTFILE");
    }

    // What it starts is the desktop's, not this program's: it runs in a
    // session of its own, and once it ends it is reaped, not left a zombie.
    void launchedProgramsAreOnTheirOwnAndReaped()
    {
        test::FixtureTree tree;
        const QString stop = tree.path(QStringLiteral("stop"));
        // The script stays alive until the stop file appears, which gives the test time to look up
        // its session.
        const QString script = tree.write(QStringLiteral("bin/waiter"),
                                          "#!/bin/sh\nwhile [ ! -e \"" + stop.toUtf8() + "\" ]; do sleep 0.05; done\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entry = tree.write(QStringLiteral("apps/org.example.Waiter.desktop"),
                                         "[Desktop Entry]\nType=Application\nName=Waiter\nExec=" + script.toUtf8() + "\n");
        // The launcher is a temporary and is destroyed at the end of this statement, so reaping
        // must not depend on it still being there.
        const auto pid = AppLauncher(AppLauncher::Options {std::nullopt, false}).launch(entry);
        QVERIFY(pid && *pid > 0);
        const std::optional<qint64> session = sessionOf(*pid);
        QVERIFY(session);
        QVERIFY(*session != qint64(::getsid(0)));
        QVERIFY(!tree.write(QStringLiteral("stop"), "").isEmpty());
        // A zombie keeps its folder in /proc until it is waited for, so only a reaped process
        // makes this pass.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(*pid)), test::patienceMs);
    }
};

QTEST_GUILESS_MAIN(TestAppLauncher)
#include "tst_AppLauncher.moc"
