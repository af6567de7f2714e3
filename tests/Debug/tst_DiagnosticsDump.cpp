#include "Debug/DiagnosticsDump.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace sprylo;

class TestDiagnosticsDump : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void memorySection()
    {
        MemorySnapshot s;
        s.pressurePercent = 57.9;
        s.pressureLevel = PressureLevel::warning;
        s.totalBytes = 17179869184;
        s.appMemoryBytes = 4294967296;
        s.wiredBytes = 1073741824;
        s.compressedBytes = 1073741824;
        s.swapUsedBytes = 0;
        QCOMPARE(DiagnosticsDump::memorySection(s),
                 QStringLiteral("\nMEMORY\n"
                                "  Pressure       57% (Warning)\n"
                                "  Used           6 GB of 16 GB\n"
                                "  Compressed     1 GB\n"
                                "  Swap used      0 MB\n"));
        QCOMPARE(DiagnosticsDump::memorySection(std::nullopt), QString());
    }

    void cellsAndIndent()
    {
        QCOMPARE(DiagnosticsDump::cell(QStringLiteral("Login helper for every user"), 18), QStringLiteral("Login helper for e"));
        QCOMPARE(DiagnosticsDump::cell(QStringLiteral("abcdefghij"), 46), QStringLiteral("abcdefghij") + QString(36, QLatin1Char(' ')));
        // A flag is one user-perceived character made of two code points pairs.
        const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
        QCOMPARE(DiagnosticsDump::cell(flag + QStringLiteral("ab"), 2), flag + QStringLiteral("a"));
        QCOMPARE(DiagnosticsDump::indent(QStringLiteral("one\n\ntwo"), QStringLiteral("     ")), QStringLiteral("     one\n     two"));
        QCOMPARE(DiagnosticsDump::indent(QString(), QStringLiteral("     | ")), QString());
    }

    void headerLine()
    {
        const QString h = DiagnosticsDump::header(QDateTime::currentDateTime());
        QVERIFY(h.startsWith(QStringLiteral("Sprylo diagnostics — ")));
        QVERIFY(h.endsWith(QString(72, QLatin1Char('=')) + QLatin1Char('\n')));
        // The C locale has no numeric date of its own.
        const QDateTime when(QDate(2026, 12, 12), QTime(15, 34, 10));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(DiagnosticsDump::header(when).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Sprylo diagnostics — 2026-12-12 15:34"));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(DiagnosticsDump::header(when).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Sprylo diagnostics — 12.12.26 15:34"));
        QLocale::setDefault(QLocale::system());
    }

    // The real program reports this machine's own memory.
    void diagnoseModeReadsThisMachine()
    {
        QProcess p;
        p.start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), {QStringLiteral("--diagnose")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("\nMEMORY\n")), qPrintable(out));
        QVERIFY(QRegularExpression(QStringLiteral("  Pressure       \\d+% \\((Normal|Warning|Critical)\\)\n")).match(out).hasMatch());

        QFile meminfo(QStringLiteral("/proc/meminfo"));
        QVERIFY(meminfo.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch total = QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+) kB")).match(QString::fromLatin1(meminfo.readAll()));
        QVERIFY(total.hasMatch());
        MemorySnapshot s;
        s.totalBytes = total.captured(1).toULongLong() * 1024;
        const QString totalText = DiagnosticsDump::memorySection(s).section(QStringLiteral(" of "), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(out.contains(QStringLiteral(" of ") + totalText + QLatin1Char('\n')), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticsDump)
#include "tst_DiagnosticsDump.moc"
