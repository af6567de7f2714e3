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

// The folder of a source path: its first folder, or the first two under UI/
// (the user interface's own layers). The root's files have the folder "".
QString folderOf(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() == 1)
        return QString();
    if (parts.first() == QLatin1String("UI") && parts.size() > 2)
        return parts.at(0) + QLatin1Char('/') + parts.at(1);
    return parts.first();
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
    const QStringList features {"Impact",      "Storage", "PressureLog", "Browsers", "Apps",    "Diagnostics",
                                "Health",      "SpryloNow", "Timeline", "CheckUp"};
    const QStringList below = base + features + QStringList {"Services"};
    const QStringList widgets = below + QStringList {"UI/DesignSystem", "UI/Components"};
    QList<Row> rows {
        {"Platform", {}},
        {"Core", {"Platform"}},
        {"Impact", base},
        {"Storage", base + QStringList {"Impact"}},
        {"PressureLog", base + QStringList {"Storage"}},
        {"Browsers", base},
        {"Apps", base + QStringList {"Impact", "Storage"}},
        {"Diagnostics", base + QStringList {"Browsers", "Impact", "Storage"}},
        {"Health", base},
        {"SpryloNow", base + QStringList {"Browsers", "Diagnostics", "Impact"}},
        {"Timeline", base + QStringList {"Impact", "PressureLog", "SpryloNow", "Storage"}},
        {"CheckUp", base + features.mid(0, features.indexOf("CheckUp"))},
        {"Services", base + features},
        // The user interface: the design system, the shared components, then
        // the pages, each of which may use the pages listed before it.
        {"UI/DesignSystem", below},
        {"UI/Components", below + QStringList {"UI/DesignSystem"}},
        {"UI/Apps", widgets},
        {"UI/Storage", widgets + QStringList {"UI/Apps"}},
        {"UI/BackgroundItems", widgets},
        {"UI/Health", widgets},
        {"UI/Memory", widgets},
        {"UI/Timeline", widgets},
        {"UI/SpryloNow", widgets},
        {"UI/CheckUp", widgets + QStringList {"UI/SpryloNow", "UI/Storage"}},
        {"UI/Popover", widgets + QStringList {"UI/Memory"}},
        {"UI/Overview", widgets + QStringList {"UI/Apps", "UI/SpryloNow"}},
        {"UI/Settings", widgets + QStringList {"UI/Storage"}},
        {"MenuBar", widgets + QStringList {"UI/Popover"}},
        {"UI/Onboarding", widgets + QStringList {"UI/Storage", "MenuBar"}},
        // The window shell: its About box draws the program's icon.
        {"UI/Window", widgets + QStringList {"MenuBar"}},
    };
    // The command-line modes and the root wire everything together.
    QStringList all;
    for (const Row& row : rows)
        all << row.folder;
    rows << Row {"Debug", all};
    rows << Row {"", all + QStringList {"Debug"}};
    return rows;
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
        const QString own = folderOf(relative);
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
            // A bare name is a header beside the file.
            if (!target.contains(QLatin1Char('/')))
                continue;
            const QString line = relative + QStringLiteral(" includes ") + target;
            if (!may.value(own).contains(folderOf(target)))
                found << line;
        }
    }
    found.sort();
    return found;
}

// Every call of a font helper outside the design system that passes a
// number for the size, as "file:line", sorted: a size comes from a named
// text style, so a change to the style reaches every label that uses it.
QStringList rawFontSizes(const QString& sourceRoot)
{
    static const QRegularExpression call(QStringLiteral("Fonts::(system|monospaced)\\(\\s*[-+.]?[0-9]"));
    QStringList found;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(sourceRoot.size() + 1);
        if (relative.startsWith(QLatin1String("UI/DesignSystem/")))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (call.match(lines.at(i)).hasMatch())
                found << relative + QLatin1Char(':') + QString::number(i + 1);
    }
    found.sort();
    return found;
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
        const QStringList wrong = disallowedIncludes(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src"),
                                                     table());
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("\n") + wrong.join(QLatin1Char('\n'))));
    }

    void fontSizesComeFromTextStyles()
    {
        const QStringList raw = rawFontSizes(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src"));
        QVERIFY2(raw.isEmpty(), qPrintable(QStringLiteral("\n") + raw.join(QLatin1Char('\n'))));

        QTemporaryDir dir;
        write(dir.path() + "/UI/DesignSystem/Fonts.cpp", "QFont f = Fonts::system(13);\n");
        write(dir.path() + "/Debug/Preview.cpp", "a(Fonts::system(TextStyle::body));\nb(Fonts::system( 10.5));\n"
                                                 "c(Fonts::monospaced(12, QFont::Bold));\n");
        QCOMPARE(rawFontSizes(dir.path()), (QStringList {"Debug/Preview.cpp:2", "Debug/Preview.cpp:3"}));
    }

    // On a small tree: a two-way tie is caught on the side the table does not
    // allow, and so are an include of a page by a component, an upward
    // include from Platform and an unknown folder; a table with a cycle is
    // refused.
    void catchesTiesOnASmallTree()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        write(root + "/Impact/ImpactLog.cpp", "#include \"Impact/ImpactLog.h\"\n#include \"SpryloNow/SpryloRunLog.h\"\n");
        write(root + "/SpryloNow/SpryloRunLog.cpp", "#include \"Impact/ImpactEntry.h\"\n#include <QList>\n");
        write(root + "/Platform/Reader.c", "#include \"Platform/Reader.h\"\n  #  include \"Core/Clock.h\"\n");
        write(root + "/UI/Components/Card.cpp", "#include \"UI/DesignSystem/Palette.h\"\n#include \"UI/Storage/Page.h\"\n");
        write(root + "/UI/Storage/Page.cpp", "#include \"Page.h\"\n#include \"UI/Apps/Row.h\"\n");
        write(root + "/Elsewhere/Thing.cpp", "\n");
        write(root + "/SpryloApp.cpp", "#include \"SpryloApp.h\"\n#include \"Debug/Dump.h\"\n#include \"UI/Storage/Page.h\"\n");
        const QStringList expected {"Elsewhere/Thing.cpp: in a folder the table does not list",
                              "Impact/ImpactLog.cpp includes SpryloNow/SpryloRunLog.h",
                              "Platform/Reader.c includes Core/Clock.h",
                              "UI/Components/Card.cpp includes UI/Storage/Page.h"};
        QCOMPARE(disallowedIncludes(root, table()), expected);

        QList<Row> cycle {{"Platform", {}}, {"Impact", {"Platform", "SpryloNow"}}, {"SpryloNow", {"Impact"}}};
        QCOMPARE(tableFaults(cycle), QStringList {"Impact may include SpryloNow, which is not below it"});
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_Layers.moc"
