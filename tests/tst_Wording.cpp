#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Every text a user can see is built from the string literals of the
// program's sources. Sprylo runs on Linux: none of them may speak of the Mac,
// macOS or its own applications, nor state a Mac fact as a Linux one (memory
// "Wired", the "Startup disk", "Full Disk Access", every drive an "SSD", a
// "Safe to remove" section). Identifiers such as "com.apple.finder" are
// names for matching, not texts, and are passed over.
namespace {

struct Literal {
    int line;
    QString text;
};

// The string literals of a C++ source, comments and character literals
// skipped; adjacent pieces are kept apart (a word never spans two).
QList<Literal> literalsOf(const QString& source)
{
    QList<Literal> found;
    int line = 1;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source.at(i);
        if (c == u'\n') {
            ++line;
        } else if (c == u'/' && i + 1 < n && source.at(i + 1) == u'/') {
            while (i < n && source.at(i) != u'\n')
                ++i;
            --i;
        } else if (c == u'/' && i + 1 < n && source.at(i + 1) == u'*') {
            i += 2;
            while (i + 1 < n && !(source.at(i) == u'*' && source.at(i + 1) == u'/')) {
                if (source.at(i) == u'\n')
                    ++line;
                ++i;
            }
            ++i;
        } else if (c == u'\'' && i > 0 && source.at(i - 1).isDigit()) {
            continue; // a digit separator: 8'000'000
        } else if (c == u'\'') {
            for (++i; i < n && source.at(i) != u'\''; ++i) {
                if (source.at(i) == u'\\')
                    ++i;
            }
        } else if (c == u'"') {
            Literal literal {line, {}};
            for (++i; i < n && source.at(i) != u'"'; ++i) {
                if (source.at(i) == u'\\' && i + 1 < n)
                    literal.text += source.at(i++);
                literal.text += source.at(i);
            }
            found << literal;
        }
    }
    return found;
}

const QRegularExpression& macWords()
{
    static const QRegularExpression words(QStringLiteral(
        "\\bMacs?\\b|\\bmacOS|\\bFinder\\b|System Settings|Activity Monitor|\\bSpotlight\\b|Time Machine|\u2318|\\bMAC\\b"
        "|\\bWired\\b|\\bSSDs?\\b|\\b[Ss]tartup [Dd]isk|Full Disk Access|Safe to remove|third-party background"));
    return words;
}

// Where a word is right: the drive card names the drive's own kind, read
// from the drive ("SSD" beside "Hard disk").
bool isAllowed(const QString& file, const QString& literal)
{
    return file == QLatin1String("Health/DriveHealth.cpp") && literal == QLatin1String("SSD");
}

bool isIdentifier(const QString& literal)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_.-]*com\\.apple\\.[A-Za-z0-9_.-]*$"));
    return identifier.match(literal).hasMatch();
}

} // namespace

class TestWording : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheWordsItLooksFor()
    {
        const auto texts = [](const QString& source) {
            QStringList out;
            for (const Literal& l : literalsOf(source)) {
                if (!isIdentifier(l.text) && macWords().match(l.text).hasMatch())
                    out << l.text;
            }
            return out;
        };
        QCOMPARE(texts(QStringLiteral("a(\"Show in Finder\"); b(\"your Mac\\u2019s disk\"); c(\"THIS MAC\");")),
                 QStringList({"Show in Finder", "your Mac\\u2019s disk", "THIS MAC"}));
        QCOMPARE(texts(QStringLiteral("// your Mac\n/* \"macOS\" */ x('\"'); n(1'000'000, \"Mac\"); y(\"com.apple.finder\"); "
                                      "z(\"Machine\", \"macro\", \"LeftoverFinder\");")),
                 QStringList({"Mac"})); // only the literal after the digit separators
        QCOMPARE(texts(QStringLiteral("a(\"Wired\"); b(\"swapping to the SSD\"); c(\"Startup disk is 96% full\"); "
                                      "d(\"Your startup disk\"); e(\"Full Disk Access on\"); f(\"under Safe to remove\"); "
                                      "g(\"wiredBytes\", \"SSDs\", \"Kernel\", \"System disk\", \"Home folder access\");")),
                 QStringList({"Wired", "swapping to the SSD", "Startup disk is 96% full", "Your startup disk",
                              "Full Disk Access on", "under Safe to remove", "SSDs"}));
    }

    void noTextSpeaksOfTheMac()
    {
        const QString root = QStringLiteral(SPRYLO_SOURCE_DIR "/src");
        QStringList offending;
        QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.c")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            const QString relative = file.fileName().mid(root.size() + 1);
            for (const Literal& literal : literalsOf(QString::fromUtf8(file.readAll()))) {
                if (!isIdentifier(literal.text) && !isAllowed(relative, literal.text) && macWords().match(literal.text).hasMatch())
                    offending << file.fileName().mid(root.size() + 1) + QLatin1Char(':') + QString::number(literal.line)
                            + QStringLiteral(": \"") + literal.text + QLatin1Char('"');
            }
        }
        QVERIFY(files > 0);
        QVERIFY2(offending.isEmpty(), qPrintable(offending.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestWording)
#include "tst_Wording.moc"
