#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Includes point down the layers, never up. Reads every #include "…" of the
// program's sources and names each one that points up.
namespace {

// The layer of a source file or an included header, by its first folder.
int layerOf(const QString& path)
{
    static const QHash<QString, int> layers {
        {QStringLiteral("Platform"), 1},
        {QStringLiteral("Core"), 2},
        {QStringLiteral("PressureLog"), 3}, {QStringLiteral("Timeline"), 3}, {QStringLiteral("Impact"), 3},
        {QStringLiteral("Browsers"), 3}, {QStringLiteral("Storage"), 3}, {QStringLiteral("Apps"), 3},
        {QStringLiteral("Diagnostics"), 3}, {QStringLiteral("Health"), 3}, {QStringLiteral("SpryloNow"), 3},
        {QStringLiteral("CheckUp"), 3}, {QStringLiteral("CNVMeSMART"), 3},
        {QStringLiteral("Services"), 4},
        {QStringLiteral("UI"), 5}, {QStringLiteral("MenuBar"), 5},
        {QStringLiteral("Debug"), 6},
    };
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return 6; // AppDelegate, SpryloApp, main
    return layers.value(path.left(slash), -1);
}

QStringList upwardIncludes(const QString& sourceRoot)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.c")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(sourceRoot.size() + 1);
        const int own = layerOf(relative);
        if (own < 0) {
            found << relative + QStringLiteral(": in a folder with no layer");
            continue;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            // A header beside the file (its own, or a root file's) stays in the layer.
            if (!target.contains(QLatin1Char('/')) && !relative.contains(QLatin1Char('/')))
                continue;
            const int theirs = layerOf(target);
            if (theirs > own || theirs < 0)
                found << relative + QStringLiteral(" includes ") + target;
        }
    }
    found.sort();
    return found;
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void includesPointDown()
    {
        const QStringList up = upwardIncludes(QStringLiteral(SPRYLO_SOURCE_DIR) + QStringLiteral("/src"));
        QVERIFY2(up.isEmpty(), qPrintable(QStringLiteral("\n") + up.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_Layers.moc"
