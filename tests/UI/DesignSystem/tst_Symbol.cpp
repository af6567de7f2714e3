/*
 * Checks that each symbol name in a fixture list has a valid SVG that paints in the requested
 * colour, and that an unknown name leaves the canvas untouched.
 */
#include "UI/DesignSystem/Symbol.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

using namespace sprylo;

class TestSymbol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every name the views use resolves to a valid icon that draws something.
    void everyUsedNameResolvesAndDraws()
    {
        QFile file(QStringLiteral(SPRYLO_FIXTURES "/ui/symbol-names.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        int checked = 0;
        while (!file.atEnd()) {
            const QString name = QString::fromUtf8(file.readLine()).trimmed();
            // Blank lines and lines starting with # in the list are not names.
            if (name.isEmpty() || name.startsWith(QLatin1Char('#')))
                continue;
            ++checked;
            QVERIFY2(Symbol::exists(name), qPrintable(name));
            QSvgRenderer renderer(Symbol::resourcePath(name));
            QVERIFY2(renderer.isValid(), qPrintable(name));

            const QPixmap pm = Symbol::pixmap(name, 24, Qt::red, 2.0);
            QCOMPARE(pm.devicePixelRatio(), 2.0);
            // Without premultiplied alpha, the channels of a half-transparent edge pixel still
            // show the full colour.
            const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
            // 24 logical pixels at a ratio of 2 make 48 real ones.
            QCOMPARE(image.size(), QSize(48, 48));
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 128) {
                        ++inked;
                        // drawn in the requested colour only
                        QVERIFY2(qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 40,
                                 qPrintable(name + QStringLiteral(" %1").arg(image.pixel(x, y), 0, 16)));
                    }
            // A file can be valid SVG and still draw nothing, so some solid pixels are required.
            QVERIFY2(inked > 20, qPrintable(name));
        }
        // An empty list would otherwise pass without testing a single symbol.
        QVERIFY(checked > 0);
    }

    void unknownNameDrawsNothing()
    {
        QVERIFY(!Symbol::exists(QStringLiteral("no.such.symbol")));
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        Symbol::paint(p, QRectF(0, 0, 20, 20), QStringLiteral("no.such.symbol"), Qt::black);
        // Painting must be finished before the image is read.
        p.end();
        QCOMPARE(image.pixel(10, 10), qRgba(0, 0, 0, 0));
    }
};

QTEST_MAIN(TestSymbol)
#include "tst_Symbol.moc"
