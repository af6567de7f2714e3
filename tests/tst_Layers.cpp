#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Includes follow a directed table of folders: each folder names the folders
// its files may include, and may only name folders above it in the table, so
// no two folders can ever include each other. The test reads every
// #include "…" of the program's sources and names each one the table does
// not allow.
namespace {

// The folder of a source path: its first folder, or deeper where the table
// splits a folder into sub-folders (UI/ into its layers, Storage/ and
// UI/Components/ into their parts). A file left directly in a split folder
// has the split folder itself, which the table does not list. The root's
// files have the folder "".
QString folderOf(const QString& path, const QSet<QString>& split)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() == 1)
        return QString();
    QString folder = parts.first();
    for (qsizetype i = 1; i + 1 < parts.size() && split.contains(folder); ++i)
        folder += QLatin1Char('/') + parts.at(i);
    return folder;
}

struct Row {
    QString folder;
    QStringList mayInclude;
};

// From the bottom up. A feature folder that two others need is placed below
// both; a rule two features share moves down to Core, a record one hands the
// other comes in through the root.
QList<Row> table()
{
    const QStringList base {"Platform", "Core"};
    // The storage engine's parts: the walks and scans, the Trash road (its
    // service and checks, then its controllers, which reach the model only
    // through the interface the model implements), the cleanup rules and
    // scan, the breakdown and its history, the one model, the folder
    // explorer, and the controllers that change the model with the engine
    // that owns them.
    const QStringList storage {"Storage/Walk",      "Storage/Trash/Service", "Storage/Trash/Controllers", "Storage/Cleanup",
                               "Storage/Breakdown", "Storage/Model",         "Storage/Explorer",          "Storage/Controllers"};
    const QStringList features = QStringList {"Impact", "Memory"} + storage
        + QStringList {"PressureLog", "Browsers", "Apps", "Diagnostics", "Health", "SpryloNow", "Timeline", "CheckUp"};
    const QStringList below = base + features + QStringList {"Services"};
    const QStringList components {"UI/Components/Widgets", "UI/Components/Rows", "UI/Components/Questions"};
    const QStringList shared = below + QStringList {"UI/DesignSystem"} + components;
    QList<Row> rows {
        {"Platform", {}},
        {"Core", {"Platform"}},
        {"Impact", base},
        {"Memory", base},
        {"Storage/Walk", base},
        {"Storage/Trash/Service", base + QStringList {"Storage/Walk"}},
        // The Trash road's controllers own its runs and the Trash bin, and
        // tell the model what left the disk: the one way items leave it.
        {"Storage/Trash/Controllers", base + QStringList {"Impact", "Storage/Walk", "Storage/Trash/Service"}},
        {"Storage/Cleanup", base + QStringList {"Storage/Walk", "Storage/Trash/Service"}},
        {"Storage/Breakdown", base + QStringList {"Storage/Walk", "Storage/Cleanup"}},
        {"Storage/Model",
         base
             + QStringList {"Impact", "Storage/Walk", "Storage/Trash/Service", "Storage/Trash/Controllers", "Storage/Cleanup",
                            "Storage/Breakdown"}},
        // The explorer measures with the walks and moves by the Trash road;
        // it may follow the model's own word of what left the disk.
        {"Storage/Explorer",
         base + QStringList {"Storage/Walk", "Storage/Trash/Service", "Storage/Trash/Controllers", "Storage/Model"}},
        {"Storage/Controllers", base + QStringList {"Impact"} + storage.mid(0, storage.indexOf("Storage/Controllers"))},
        {"PressureLog", base},
        {"Browsers", base + QStringList {"Memory"}},
        {"Apps", base + QStringList {"Impact"} + storage},
        {"Diagnostics", base + QStringList {"Browsers", "Impact", "Memory"}},
        {"Health", base},
        {"SpryloNow", base + QStringList {"Browsers", "Diagnostics", "Impact", "Memory"}},
        {"Timeline", base + QStringList {"Impact", "PressureLog", "SpryloNow"}},
        {"CheckUp", base + features.mid(0, features.indexOf("CheckUp"))},
        {"Services", base + features},
        // The user interface: the design system, the shared components
        // (widgets, the row views built on them, the questions asked with
        // both), then the pages, each of which may use the pages listed
        // before it.
        {"UI/DesignSystem", below},
        {"UI/Components/Widgets", below + QStringList {"UI/DesignSystem"}},
        {"UI/Components/Rows", below + QStringList {"UI/DesignSystem", "UI/Components/Widgets"}},
        {"UI/Components/Questions", below + QStringList {"UI/DesignSystem", "UI/Components/Widgets", "UI/Components/Rows"}},
        {"UI/Apps", shared},
        {"UI/Storage", shared + QStringList {"UI/Apps"}},
        {"UI/BackgroundItems", shared},
        {"UI/Health", shared},
        {"UI/Memory", shared},
        {"UI/Timeline", shared},
        {"UI/SpryloNow", shared},
        {"UI/CheckUp", shared + QStringList {"UI/SpryloNow", "UI/Storage"}},
        {"UI/Popover", shared + QStringList {"UI/Memory"}},
        {"UI/Overview", shared + QStringList {"UI/Apps", "UI/SpryloNow"}},
        {"UI/Settings", shared + QStringList {"UI/Storage"}},
        {"MenuBar", shared + QStringList {"UI/Popover"}},
        {"UI/Onboarding", shared + QStringList {"UI/Storage"}},
        {"UI/Window", shared},
    };
    // The command-line modes and the root wire everything together.
    QStringList all;
    for (const Row& row : rows)
        all << row.folder;
    rows << Row {"CommandLine", all};
    rows << Row {"", all + QStringList {"CommandLine"}};
    return rows;
}

// The folders the table splits into sub-folders.
QSet<QString> splitFolders(const QList<Row>& rows)
{
    QSet<QString> split;
    for (const Row& row : rows) {
        for (qsizetype slash = row.folder.indexOf(QLatin1Char('/')); slash >= 0;
             slash = row.folder.indexOf(QLatin1Char('/'), slash + 1))
            split.insert(row.folder.left(slash));
    }
    return split;
}

// Each folder listed once and naming only folders above it: a table that
// cannot hold a cycle. Returns what is wrong with it.
QStringList tableFaults(const QList<Row>& rows)
{
    QStringList faults;
    QSet<QString> seen;
    for (const Row& row : rows) {
        if (seen.contains(row.folder))
            faults << row.folder + QStringLiteral(": listed twice");
        for (const QString& target : row.mayInclude) {
            if (!seen.contains(target))
                faults << row.folder + QStringLiteral(" may include ") + target + QStringLiteral(", which is not below it");
        }
        seen.insert(row.folder);
    }
    return faults;
}

// Every include under `sourceRoot` that the table does not allow, as
// "file includes target", sorted; a file in a folder the table does not
// know is named as such.
QStringList disallowedIncludes(const QString& sourceRoot, const QList<Row>& rows)
{
    const QSet<QString> split = splitFolders(rows);
    QHash<QString, QSet<QString>> may;
    for (const Row& row : rows)
        may.insert(row.folder, QSet<QString>(row.mayInclude.begin(), row.mayInclude.end()) << row.folder);

    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.c")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(sourceRoot.size() + 1);
        const QString own = folderOf(relative, split);
        if (!may.contains(own)) {
            found << relative + QStringLiteral(": in a folder the table does not list");
            continue;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            // A bare name is a header beside the file, or else one of the
            // root's own (AppDelegate.h), which only the root may include.
            const bool rootHeader = !target.contains(QLatin1Char('/'))
                && !QFileInfo::exists(QFileInfo(file).path() + QLatin1Char('/') + target)
                && QFileInfo::exists(sourceRoot + QLatin1Char('/') + target);
            if (!target.contains(QLatin1Char('/')) && !rootHeader)
                continue;
            const QString line = relative + QStringLiteral(" includes ") + target;
            if (!may.value(own).contains(rootHeader ? QString() : folderOf(target, split)))
                found << line;
        }
    }
    found.sort();
    return found;
}

// The lines of the sources that `pattern` matches, as "file:line", sorted;
// the files below `skipped` (a folder relative to the root) are not read.
QStringList matchingLines(const QString& sourceRoot, const QRegularExpression& pattern, const QString& skipped = {})
{
    QStringList found;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(sourceRoot.size() + 1);
        if (!skipped.isEmpty() && relative.startsWith(skipped))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (pattern.match(lines.at(i)).hasMatch())
                found << relative + QLatin1Char(':') + QString::number(i + 1);
    }
    found.sort();
    return found;
}

// Every call of a font helper outside the design system that passes a
// number for the size: a size comes from a named text style, so a change to
// the style reaches every label that uses it.
QStringList rawFontSizes(const QString& sourceRoot)
{
    static const QRegularExpression call(QStringLiteral("Fonts::(system|monospaced)\\(\\s*[-+.]?[0-9]"));
    return matchingLines(sourceRoot, call, QStringLiteral("UI/DesignSystem/"));
}

// Every use of Qt Concurrent: work leaves the main thread by one road
// (Core/BackgroundWork), whose hand-offs the thread checker is shown; a
// QFuture's are not.
QStringList concurrentRuns(const QString& sourceRoot)
{
    static const QRegularExpression use(QStringLiteral("\\bQtConcurrent\\b"));
    return matchingLines(sourceRoot, use);
}

// Every line outside comments that starts a thread, outside the files
// `allowed` names: Qt's pools and threads, std::thread and the like. Qt's
// pool loses work whose thread the system refused (a user at the limit of
// their processes); the starts allowed each go on without the thread.
QStringList threadStarts(const QString& sourceRoot, const QStringList& allowed)
{
    static const QRegularExpression start(QStringLiteral(
        "^(?!\\s*//).*(\\bQThreadPool\\b|\\bQThread::create\\b|\\bstd::j?thread\\b(?!::)|\\bpthread_create\\b|\\bstd::async\\b)"));
    QStringList found;
    for (const QString& line : matchingLines(sourceRoot, start))
        if (!allowed.contains(line.section(QLatin1Char(':'), 0, 0)))
            found << line;
    return found;
}

// The files that start threads themselves, each catching the refusal.
const QStringList threadStarters {
    QStringLiteral("Core/WorkPool.cpp"),              // the pools: the work waits, or runs where it stands
    QStringLiteral("Core/ParallelMap.h"),             // helpers beside a thread that works too
    QStringLiteral("Storage/Walk/TreeWalk.cpp"),      // the walk's helpers, the same way
    QStringLiteral("Platform/ChildProcess.cpp"),      // the reaper of a detached child
    QStringLiteral("CommandLine/PreviewSession.cpp"), // the previews' signal waiter
};

// Every use of Qt's process class outside comments: children start through
// Platform/ChildProcess (posix_spawn), which ThreadSanitizer follows; a child
// started the other way leaves it watching nothing for the rest of the run.
QStringList processStarts(const QString& sourceRoot, const QString& skipped = {})
{
    static const QRegularExpression use(QStringLiteral("^(?!\\s*//).*\\bQProcess\\b"));
    return matchingLines(sourceRoot, use, skipped);
}

// Every reach for a shared service below the root, as "file:line: call",
// sorted: a call of `Name::shared()` or `Clock::system()` outside the root's
// own files (AppDelegate, SpryloApp, PageFactory and the command-line modes),
// which make the services once and hand them down. A service's own
// definition is not a call; nor is a line `allowed` names by file and call.
QStringList sharedServiceCalls(const QString& sourceRoot, const QHash<QString, QString>& allowed)
{
    static const QRegularExpression call(QStringLiteral("\\b(\\w+::shared|Clock::system)\\(\\)"));
    static const QRegularExpression definition(QStringLiteral("^[A-Za-z][^;=]*\\b\\w+::(shared|system)\\(\\)\\s*$"));
    static const QStringList rootFiles {QStringLiteral("AppDelegate"), QStringLiteral("SpryloApp"), QStringLiteral("PageFactory")};
    QStringList found;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(sourceRoot.size() + 1);
        if (relative.startsWith(QLatin1String("CommandLine/"))
            || (!relative.contains(QLatin1Char('/'))
                && std::any_of(rootFiles.begin(), rootFiles.end(), [&](const QString& name) { return relative.startsWith(name); })))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (definition.match(lines.at(i)).hasMatch())
                continue;
            for (auto m = call.globalMatch(lines.at(i)); m.hasNext();) {
                const QString name = m.next().captured(0);
                if (!allowed.contains(relative + QLatin1Char(' ') + name))
                    found << relative + QLatin1Char(':') + QString::number(i + 1) + QStringLiteral(": ") + name;
            }
        }
    }
    found.sort();
    return found;
}

// The calls left below the root, each with its reason, by "file call".
QHash<QString, QString> allowedSharedCalls()
{
    return {
        // A sink every save in every layer reports to, the command-line
        // modes' included; the window shows what it gathered.
        {"Core/ProgramFile.cpp SaveProblems::shared()", "every save reports here"},
        {"Core/Settings.cpp SaveProblems::shared()", "every save reports here"},
        // The running-applications watcher's own reader of window owners: one
        // X connection, made inside the watcher the root hands out.
        {"Platform/RunningApps.cpp WindowOwners::shared()", "the watcher's own insides"},
    };
}

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableHasNoCycle() { QCOMPARE(tableFaults(table()), QStringList()); }

    void includesFollowTheTable()
    {
        const QStringList wrong = disallowedIncludes(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src"), table());
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("\n") + wrong.join(QLatin1Char('\n'))));
    }

    void fontSizesComeFromTextStyles()
    {
        const QStringList raw = rawFontSizes(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src"));
        QVERIFY2(raw.isEmpty(), qPrintable(QStringLiteral("\n") + raw.join(QLatin1Char('\n'))));

        QTemporaryDir dir;
        write(dir.path() + "/UI/DesignSystem/Fonts.cpp", "QFont f = Fonts::system(13);\n");
        write(dir.path() + "/CommandLine/Preview.cpp",
              "a(Fonts::system(TextStyle::body));\nb(Fonts::system( 10.5));\n"
              "c(Fonts::monospaced(12, QFont::Bold));\n");
        QCOMPARE(rawFontSizes(dir.path()), (QStringList {"CommandLine/Preview.cpp:2", "CommandLine/Preview.cpp:3"}));
    }

    void workLeavesTheMainThreadByOneRoad()
    {
        const QStringList runs = concurrentRuns(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src"));
        QVERIFY2(runs.isEmpty(), qPrintable(QStringLiteral("\n") + runs.join(QLatin1Char('\n'))));
    }

    // Threads start in a few places only, each of which goes on when the
    // system refuses one; on a small tree a start elsewhere is caught,
    // while a comment and the count of processors are not.
    void threadsStartWhereARefusalIsHandled()
    {
        const QString src = QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src");
        const QStringList starts = threadStarts(src, threadStarters);
        QVERIFY2(starts.isEmpty(), qPrintable(QStringLiteral("\n") + starts.join(QLatin1Char('\n'))));
        for (const QString& starter : threadStarters) {
            QFile file(src + QLatin1Char('/') + starter);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(starter));
            QVERIFY2(file.readAll().contains("catch (const std::system_error&)"), qPrintable(starter));
        }
        QTemporaryDir dir;
        write(dir.path() + "/Core/Pool.cpp",
              "QThreadPool pool;\n// unlike QThreadPool, which ...\nstd::vector<std::thread> helpers;\n"
              "auto n = std::thread::hardware_concurrency();\nauto t = QThread::create(f);\n");
        QCOMPARE(threadStarts(dir.path(), {}), (QStringList {"Core/Pool.cpp:1", "Core/Pool.cpp:3", "Core/Pool.cpp:5"}));
    }

    // The program and its tests start children one way; on a small tree a
    // use is caught, while the environment class and a comment are not.
    void childrenStartByOneRoad()
    {
        const QString root = QStringLiteral(SPRYLO_SOURCE_DIR);
        // This file names the class in its own small tree below.
        const QStringList starts = processStarts(root + QStringLiteral("/src"))
            + processStarts(root + QStringLiteral("/tests"), QStringLiteral("tst_Layers.cpp"));
        QVERIFY2(starts.isEmpty(), qPrintable(QStringLiteral("\n") + starts.join(QLatin1Char('\n'))));
        QTemporaryDir dir;
        write(dir.path() + "/Platform/Tool.cpp",
              "QProcessEnvironment env;\n// unlike QProcess, which ...\nQProcess p;\nauto n = QProcess::execute(a, b);\n");
        QCOMPARE(processStarts(dir.path()), (QStringList {"Platform/Tool.cpp:3", "Platform/Tool.cpp:4"}));
    }

    // Below the root nothing reaches for a shared service: the root hands
    // each part what it uses. On a small tree a call is caught, while a
    // definition, the root's own files and the command-line modes are not.
    void servicesAreHandedDown()
    {
        const QStringList calls = sharedServiceCalls(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src"),
                                                     allowedSharedCalls());
        QVERIFY2(calls.isEmpty(), qPrintable(QStringLiteral("\n") + calls.join(QLatin1Char('\n'))));
        // An allowance outlives its call only by mistake.
        const QHash<QString, QString> allowed = allowedSharedCalls();
        for (auto it = allowed.begin(); it != allowed.end(); ++it) {
            const QString file = it.key().section(QLatin1Char(' '), 0, 0);
            const QString name = it.key().section(QLatin1Char(' '), 1);
            QFile f(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src/") + file);
            QVERIFY2(f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(name), qPrintable(it.key()));
        }

        QTemporaryDir dir;
        const QString root = dir.path();
        write(root + "/Timeline/TimelineEngine.cpp",
              "    , m_runLog(runLog ? runLog : &SpryloRunLog::shared())\n"
              "SpryloRunLog& SpryloRunLog::shared()\n{\n}\n");
        write(root + "/Core/Clock.cpp", "const Clock& Clock::system()\n{\n    return clock;\n}\n");
        write(root + "/UI/Storage/Card.h", "    Card(const Clock& clock = Clock::system());\n");
        write(root + "/AppDelegate.cpp", "context.clock = &Clock::system();\n");
        write(root + "/SpryloApp.cpp", "RunningApps::shared().start();\n");
        write(root + "/CommandLine/Dump.cpp", "ImpactLog::shared().entries();\n");
        write(root + "/Core/Settings.cpp", "SaveProblems::shared().noteWrite();\n");
        QCOMPARE(sharedServiceCalls(root, {{"Core/Settings.cpp SaveProblems::shared()", "reason"}}),
                 (QStringList {"Timeline/TimelineEngine.cpp:1: SpryloRunLog::shared()", "UI/Storage/Card.h:1: Clock::system()"}));
    }

    // On a small tree: a two-way tie is caught on the side the table does not
    // allow, and so are an include of a page by a component, an upward
    // include from Platform, a root header below the root and an unknown
    // folder; a table with a cycle is refused.
    void catchesTiesOnASmallTree()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        write(root + "/Impact/ImpactLog.cpp", "#include \"Impact/ImpactLog.h\"\n#include \"SpryloNow/SpryloRunLog.h\"\n");
        write(root + "/SpryloNow/SpryloRunLog.cpp", "#include \"Impact/ImpactEntry.h\"\n#include <QList>\n");
        write(root + "/Platform/Reader.c", "#include \"Platform/Reader.h\"\n  #  include \"Core/Clock.h\"\n");
        write(root + "/UI/Components/Widgets/Card.cpp", "#include \"UI/DesignSystem/Palette.h\"\n#include \"UI/Storage/Page.h\"\n");
        write(root + "/UI/Storage/Page.cpp", "#include \"Page.h\"\n#include \"UI/Apps/Row.h\"\n");
        write(root + "/UI/Storage/Page.h", "#include \"AppDelegate.h\"\n");
        write(root + "/AppDelegate.h", "\n");
        write(root + "/Elsewhere/Thing.cpp", "\n");
        write(root + "/SpryloApp.cpp",
              "#include \"SpryloApp.h\"\n#include \"CommandLine/Dump.h\"\n#include \"UI/Storage/Page.h\"\n");
        const QStringList expected {
            "Elsewhere/Thing.cpp: in a folder the table does not list", "Impact/ImpactLog.cpp includes SpryloNow/SpryloRunLog.h",
            "Platform/Reader.c includes Core/Clock.h", "UI/Components/Widgets/Card.cpp includes UI/Storage/Page.h",
            "UI/Storage/Page.h includes AppDelegate.h"};
        QCOMPARE(disallowedIncludes(root, table()), expected);

        QList<Row> cycle {{"Platform", {}}, {"Impact", {"Platform", "SpryloNow"}}, {"SpryloNow", {"Impact"}}};
        QCOMPARE(tableFaults(cycle), QStringList {"Impact may include SpryloNow, which is not below it"});
    }

    // Inside a folder the table splits, each part is a folder of its own: a
    // part may include the parts below it and not those above, across the
    // split folder's edge too, and a file left directly in a split folder
    // belongs to no part.
    void splitFoldersAreFoldersOfTheirOwn()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        write(root + "/Storage/Trash/Controllers/TrashController.cpp",
              "#include \"Storage/Trash/Controllers/DiskContentsModel.h\"\n#include \"Storage/Walk/TreeWalk.h\"\n");
        write(root + "/Storage/Trash/Controllers/TrashBinController.cpp", "#include \"Storage/Model/StorageModel.h\"\n");
        write(root + "/Storage/Trash/Service/TrashService.cpp", "#include \"Storage/Trash/Controllers/TrashController.h\"\n");
        write(root + "/Storage/Trash/Loose.cpp", "\n");
        write(root + "/Storage/Walk/TreeWalk.cpp", "#include \"Storage/Model/StorageModel.h\"\n#include \"Core/Clock.h\"\n");
        write(root + "/Storage/Loose.h", "#include \"Core/Clock.h\"\n");
        write(root + "/PressureLog/PressureLogger.cpp", "#include \"Storage/Walk/TreeWalk.h\"\n");
        write(root + "/Apps/AppsEngine.cpp", "#include \"Storage/Trash/Controllers/TrashController.h\"\n");
        write(root + "/UI/Components/Questions/TrashConfirmation.cpp",
              "#include \"UI/Components/Rows/RowListView.h\"\n#include \"UI/Components/Widgets/Card.h\"\n");
        write(root + "/UI/Components/Rows/RowListView.cpp", "#include \"UI/Components/Questions/TrashConfirmation.h\"\n");
        write(root + "/UI/Components/Loose.cpp", "\n");
        write(root + "/UI/Storage/StorageView.cpp", "#include \"UI/Components/Questions/TrashConfirmation.h\"\n");
        const QStringList expected {"PressureLog/PressureLogger.cpp includes Storage/Walk/TreeWalk.h",
                                    "Storage/Loose.h: in a folder the table does not list",
                                    "Storage/Trash/Controllers/TrashBinController.cpp includes Storage/Model/StorageModel.h",
                                    "Storage/Trash/Loose.cpp: in a folder the table does not list",
                                    "Storage/Trash/Service/TrashService.cpp includes Storage/Trash/Controllers/TrashController.h",
                                    "Storage/Walk/TreeWalk.cpp includes Storage/Model/StorageModel.h",
                                    "UI/Components/Loose.cpp: in a folder the table does not list",
                                    "UI/Components/Rows/RowListView.cpp includes UI/Components/Questions/TrashConfirmation.h"};
        QCOMPARE(disallowedIncludes(root, table()), expected);
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_Layers.moc"
