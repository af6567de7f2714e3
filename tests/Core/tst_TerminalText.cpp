#include "Core/TerminalText.h"

#include <QtTest>

using namespace sprylo;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}
QString spaces(int n)
{
    return QString(n, QLatin1Char(' '));
}

const QString bad = QString(QChar(0xFFFD));

} // namespace

class TestTerminalText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("columns"); // of the text as given

        QTest::newRow("shorter: padded") << u8("abcdefghij") << 46 << u8("abcdefghij") + spaces(36) << 10;
        QTest::newRow("longer: cut, no ellipsis") << u8("Login helper for every user") << 18 << u8("Login helper for e") << 27;
        QTest::newRow("exact") << u8("abc") << 3 << u8("abc") << 3;
        QTest::newRow("empty") << QString() << 4 << spaces(4) << 0;
        QTest::newRow("zero width") << u8("abc") << 0 << QString() << 3;
        // "é" as e + combining acute is one column and never split from its mark.
        QTest::newRow("combining mark") << u8("Cafe\xCC\x81 Noir") << 4 << u8("Cafe\xCC\x81") << 9;
        QTest::newRow("combining marks padded") << u8("a\xCC\x81\xCC\xA7") << 3 << u8("a\xCC\x81\xCC\xA7  ") << 1;
        // East Asian wide: two columns each.
        QTest::newRow("wide fits") << u8("\xE6\x97\xA5\xE6\x9C\xAC") << 5 << u8("\xE6\x97\xA5\xE6\x9C\xAC ") << 4;
        QTest::newRow("wide straddling the edge") << u8("a\xE6\x97\xA5\xE6\x9C\xAC") << 4 << u8("a\xE6\x97\xA5 ") << 5;
        QTest::newRow("fullwidth letters") << u8("\xEF\xBC\xA1\xEF\xBC\xA2") << 3 << u8("\xEF\xBC\xA1 ") << 4;
        QTest::newRow("hangul") << u8("\xED\x95\x9C\xEA\xB8\x80x") << 5 << u8("\xED\x95\x9C\xEA\xB8\x80x") << 5;
        // Emoji: a picture is two columns; a family joined by ZWJ is one picture; a flag is two indicators.
        QTest::newRow("emoji") << u8("\xF0\x9F\x98\x80ok") << 3 << u8("\xF0\x9F\x98\x80o") << 4;
        QTest::newRow("zwj family") << u8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!") << 2
                                    << u8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7") << 3;
        QTest::newRow("flag") << u8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                                    "ab")
                              << 3
                              << u8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                                    "a")
                              << 4;
        QTest::newRow("text symbol made a picture") << u8("\xE2\x9D\xA4\xEF\xB8\x8F!") << 2 << u8("\xE2\x9D\xA4\xEF\xB8\x8F") << 3;
        QTest::newRow("text symbol stays narrow") << u8("\xE2\x9D\xA4!") << 2 << u8("\xE2\x9D\xA4!") << 2;
        QTest::newRow("skin tone") << u8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD") << 2 << u8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD") << 2;
        // What comes from outside is made harmless before it is measured.
        QTest::newRow("line feed") << u8("evil\nname") << 6 << u8("evil") + bad + u8("n") << 9;
        QTest::newRow("escape sequence") << u8("\x1b[2Jx") << 3 << bad + u8("[2") << 5;
        QTest::newRow("bidi override") << u8("abc\xE2\x80\xAEgpj.exe") << 5 << u8("abc") + bad + u8("g") << 11;
        QTest::newRow("tab") << u8("a\tb") << 4 << u8("a b ") << 3;
    }
    void fit()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QFETCH(int, columns);
        const QString fitted = TerminalText::fit(text, width);
        QCOMPARE(fitted, expected);
        QCOMPARE(TerminalText::columns(fitted), width);
        QCOMPARE(TerminalText::columns(text), columns);
    }

    void harmless_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("oneLine");
        QTest::addColumn<QString>("lines");

        QTest::newRow("plain stays") << u8("Tracker 3 \xE2\x80\x94 \xE6\x97\xA5") << u8("Tracker 3 \xE2\x80\x94 \xE6\x97\xA5")
                                     << u8("Tracker 3 \xE2\x80\x94 \xE6\x97\xA5");
        QTest::newRow("line breaks") << u8("a\nb\r\nc") << u8("a") + bad + u8("b") + bad + bad + u8("c")
                                     << u8("a\nb") + bad + u8("\nc");
        QTest::newRow("unicode separators and next line")
            << u8("a\xE2\x80\xA8"
                  "b\xE2\x80\xA9"
                  "c\xC2\x85"
                  "d")
            << u8("a") + bad + u8("b") + bad + u8("c") + bad + u8("d") << u8("a") + bad + u8("b") + bad + u8("c") + bad + u8("d");
        QTest::newRow("escape, bell, delete, C1 CSI") << u8("\x1b]0;title\x07x\x7f\xC2\x9B"
                                                            "1m")
                                                      << bad + u8("]0;title") + bad + u8("x") + bad + bad + u8("1m")
                                                      << bad + u8("]0;title") + bad + u8("x") + bad + bad + u8("1m");
        QTest::newRow("nul") << QString(QChar(0)) + u8("x") << bad + u8("x") << bad + u8("x");
        QTest::newRow("isolates and marks") << u8("\xE2\x81\xA6"
                                                  "a\xE2\x81\xA9\xE2\x80\x8F")
                                            << bad + u8("a") + bad + bad << bad + u8("a") + bad + bad;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u8("x") << bad + u8("x") << bad + u8("x");
        // Joiners between emoji stay: they are part of the picture.
        QTest::newRow("zwj stays") << u8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB")
                                   << u8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB")
                                   << u8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB");
    }
    void harmless()
    {
        QFETCH(QString, text);
        QFETCH(QString, oneLine);
        QFETCH(QString, lines);
        QCOMPARE(TerminalText::harmless(text), oneLine);
        QCOMPARE(TerminalText::harmlessLines(text), lines);
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_TerminalText.moc"
