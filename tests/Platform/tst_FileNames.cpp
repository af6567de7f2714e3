// The shown form of a name: what would hide part of it or turn it round is
// shown, and everything else is left as the name has it.
#include "Platform/FileNames.h"

#include <QFile>
#include <QtTest>

using namespace sprylo;

class TestFileNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void visibleShowsWhatWouldHide_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line feed") << QStringLiteral("a\nnew") << QStringLiteral("a⏎new");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a⟨U+0009⟩b");
        QTest::newRow("carriage return") << QStringLiteral("old\r") << QStringLiteral("old⟨U+000D⟩");
        QTest::newRow("other C0") << QString::fromLatin1("\x01x\x1b[2J") << QStringLiteral("⟨U+0001⟩x⟨U+001B⟩[2J");
        QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("z") << QStringLiteral("⟨U+0000⟩z");
        QTest::newRow("DEL") << QString::fromLatin1("a\x7f") << QStringLiteral("a⟨U+007F⟩");
        QTest::newRow("C1") << QStringLiteral("a\u0085b\u009B") << QStringLiteral("a⟨U+0085⟩b⟨U+009B⟩");
        QTest::newRow("right-to-left override")
            << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoice⟨U+202E⟩fdp.exe");
        QTest::newRow("embeddings and pop") << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd")
                                            << QStringLiteral("⟨U+202A⟩a⟨U+202B⟩b⟨U+202C⟩c⟨U+202D⟩d");
        QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069")
                                  << QStringLiteral("⟨U+2066⟩a⟨U+2067⟩b⟨U+2068⟩c⟨U+2069⟩");
        QTest::newRow("direction marks") << QStringLiteral("a\u200Eb\u200Fc\u061Cd")
                                         << QStringLiteral("a⟨U+200E⟩b⟨U+200F⟩c⟨U+061C⟩d");
        QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a⟨U+2028⟩b⟨U+2029⟩");
        QTest::newRow("a path") << QStringLiteral("/home/ana/.cache/a\nnew") << QStringLiteral("/home/ana/.cache/a⏎new");
        // Bytes that are not UTF-8 already read as U+FFFD, which shows.
        QTest::newRow("not UTF-8") << QFile::decodeName(QByteArray("caf\xe9.log")) << QStringLiteral("caf\uFFFD.log");
        QTest::newRow("ordinary") << QStringLiteral("Report (final) 2024.pdf") << QStringLiteral("Report (final) 2024.pdf");
        // Right-to-left letters, joiners that scripts and emoji need, and
        // characters beyond the Basic Multilingual Plane stay as they are.
        QTest::newRow("other scripts") << QStringLiteral("تقرير שלום می\u200Cخواهم 報告 👩\u200D💻 Ünïcødé")
                                       << QStringLiteral("تقرير שלום می\u200Cخواهم 報告 👩\u200D💻 Ünïcødé");
    }
    void visibleShowsWhatWouldHide()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(FileNames::visible(name), shown);
    }
};

QTEST_MAIN(TestFileNames)
#include "tst_FileNames.moc"
