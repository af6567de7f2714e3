/*
 * Checks how AITools::measure turns a home folder, a tool catalog and a size function into a list
 * of usages. The folders are really created on disk, while most tests pass their own size
 * function, so gigabytes can be claimed without writing them. The results are then checked for
 * threshold, order, paths and equality.
 */
#include "Storage/Breakdown/AITools.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "FixtureTree.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// Sizes by the path's last component, so a test states what each folder holds.
AITools::SizeOf sizes(const QHash<QString, uint64_t>& byName)
{
    // The hash is captured by copy, so the function outlives the argument. A name that is not
    // listed yields 0, and ".cache/lm-studio" is looked up as "lm-studio".
    return [byName](const QString& path) { return byName.value(path.section('/', -1)); };
}

QStringList names(const QList<AIToolUsage>& usages)
{
    QStringList out;
    for (const AIToolUsage& usage : usages)
        out << usage.tool.name;
    return out;
}

} // namespace

class TestAITools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsToolsAboveTheThresholdLargestFirst()
    {
        FixtureTree home;
        for (const char* folder : {".claude", ".codex", ".gemini", ".ollama", ".cache/lm-studio", ".windsurf"})
            home.mkdir(QString::fromLatin1(folder));
        // The sizes sit on the edges: 50'000'000 is listed, 49'999'999 is not, and .windsurf
        // exists but measures 0. Claude Code and Codex tie at 3'000'000'000, so their expected
        // order also pins down how ties come out.
        const auto usages = AITools::measure(home.root(), AITools::catalog(),
                                             sizes({{".claude", 3'000'000'000},
                                                    {".codex", 3'000'000'000},
                                                    {".ollama", 8'000'000'000},
                                                    {"lm-studio", 50'000'000},
                                                    {".gemini", 49'999'999}}));
        QCOMPARE(names(usages), QStringList({"Ollama models", "Claude Code", "Codex", "LM Studio models"}));
        QCOMPARE(usages.last().folders.size(), 1);
        QCOMPARE(usages.last().folders.first().first, home.path(".cache/lm-studio"));

        QVERIFY(AITools::measure(FixtureTree().root()).isEmpty());
    }

    // The tools' folders in ~/.config and ~/.cache follow the XDG folders
    // wherever the environment moves them.
    void followsTheXdgFolders()
    {
        test::TestHome home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/settings"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/caches"));
        for (const char* folder : {"settings/Claude", "caches/huggingface", ".config/Cursor", ".ollama"})
            QVERIFY(QDir().mkpath(home.path() + "/" + folder));
        // Every path gets the same size above the threshold, so only a folder's existence and
        // location decide. .config/Cursor exists but must not be found, because XDG_CONFIG_HOME
        // now points to settings.
        const auto usages = AITools::measure(home.path(), AITools::catalog(), [](const QString&) { return 60'000'000; });
        QStringList found;
        for (const AIToolUsage& usage : usages) {
            for (const auto& folder : usage.folders)
                found << folder.first.mid(home.path().size() + 1);
        }
        found.sort();
        QCOMPARE(found, QStringList({".ollama", "caches/huggingface", "settings/Claude"}));
    }

    void aFileIsMeasuredByItsOwnAllocation()
    {
        FixtureTree home;
        const QString file = home.write(".ollama", QByteArray(8192, 'x'));
        const AITool tool {"Ollama models", {".ollama"}, "", DiskItemImpact::Level::checkFirst};
        const AITool tiny {"Tiny", {".ollama"}, "", DiskItemImpact::Level::checkFirst};
        // Scaling lifts the small file over the threshold: 8192 allocated bytes count as
        // 81'920'000.
        const auto usages = AITools::measure(home.root(), {tool},
                                             [](const QString& p) { return FileTreeWalker::allocatedSize(p) * 10'000; });
        QCOMPARE(usages.size(), 1);
        QCOMPARE(usages.first().folders.first().second, FileTreeWalker::allocatedSize(file) * 10'000);
        QVERIFY(AITools::measure(home.root(), {tiny}).isEmpty()); // its real 8 KiB are below the threshold
    }

    void usagesCompareByNameAndFolders()
    {
        const AITool tool = AITools::catalog().first();
        const AIToolUsage a {tool, {{"/h/.config/Claude", 5}}};
        AIToolUsage b = a;
        b.tool.consequence = "other text";
        QVERIFY(a == b);
        // The byte count is part of the comparison: 5 against 6 makes the usages differ, while the
        // changed consequence text did not.
        b.folders.first().second = 6;
        QVERIFY(!(a == b));
    }
};

QTEST_GUILESS_MAIN(TestAITools)
#include "tst_AITools.moc"
