/*
 * Checks the numeric and abbreviated date texts of DateText against one fixed moment in several
 * locales. Each row names a locale and its two expected texts, and the test method also checks
 * that isPlainC agrees with the locale's language.
 */
#include "Core/DateText.h"

#include <QTest>

using namespace sprylo;

class TestDateText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The C locale spells "12 Dec 2026 15:34:10"; reports want a numeric
    // date with hours and minutes in every locale.
    void inTheLocalesWords_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("numeric");
        QTest::addColumn<QString>("abbreviated");
        QTest::newRow("C") << QLocale::c() << "2026-12-12 15:34"
                           << "2026-12-12 15:34";
        // QLocale maps this name to the C language, so the row expects the same texts as C and
        // isPlainC to be true.
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "2026-12-12 15:34"
                               << "2026-12-12 15:34";
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << "12/12/26 3:34\u202FPM"
                               << "12 Dec 2026, 3:34\u202FPM";
        QTest::newRow("de_DE") << QLocale(QStringLiteral("de_DE")) << "12.12.26 15:34"
                               << "12 Dez. 2026, 15:34";
        QTest::newRow("en_GB") << QLocale(QStringLiteral("en_GB")) << "12/12/2026 15:34"
                               << "12 Dec 2026, 15:34";
    }
    void inTheLocalesWords()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, numeric);
        QFETCH(QString, abbreviated);
        // The 10 seconds are there to show up if a format lets them through; no expected text has
        // them.
        const QDateTime when(QDate(2026, 12, 12), QTime(15, 34, 10));
        // Qt's data may write a narrow or an ordinary space before AM/PM.
        const auto plain = [](QString s) { return s.replace(QChar(0x202F), QLatin1Char(' ')); };
        // Both sides go through plain, so either kind of space matches.
        QCOMPARE(plain(DateText::numericDateTime(when, locale)), plain(numeric));
        QCOMPARE(plain(DateText::abbreviatedDateTime(when, locale)), plain(abbreviated));
        QCOMPARE(DateText::isPlainC(locale), locale.language() == QLocale::C);
    }
};

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_DateText.moc"
