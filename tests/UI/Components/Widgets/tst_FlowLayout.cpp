/*
 * Checks a wrapping row layout twice: as arithmetic on plain sizes, and as a live Qt layout on a
 * widget. The static functions take sizes, a width or rectangle and a gap, so their cases need no
 * widgets. The last test then puts fixed-size boxes in a host widget and expects the same wrapping
 * and vertical centring from real geometry.
 */
#include "UI/Components/Widgets/FlowLayout.h"

#include <QWidget>
#include <QtTest>

using namespace sprylo;

namespace {

// A child with a fixed ideal size.
class Box : public QWidget {
public:
    explicit Box(QSize size)
        : m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class TestFlowLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeThatFits_data()
    {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<std::optional<double>>("width");
        QTest::addColumn<QSizeF>("expected");
        const QList<QSizeF> three {{40, 10}, {30, 20}, {50, 16}};
        QTest::newRow("no children, given width") << QList<QSizeF> {} << std::optional<double>(120) << QSizeF(120, 0);
        QTest::newRow("no children, open width") << QList<QSizeF> {} << std::optional<double>() << QSizeF(0, 0);
        QTest::newRow("one child") << QList<QSizeF> {{40, 10}} << std::optional<double>(100) << QSizeF(100, 10);
        // 40 + 8 + 30 + 8 + 50 = 136: the gap counts between children, not after the last one.
        QTest::newRow("exact fit stays on one row") << three << std::optional<double>(136) << QSizeF(136, 20);
        QTest::newRow("a point less wraps the last") << three << std::optional<double>(135) << QSizeF(135, 20 + 8 + 16);
        QTest::newRow("open width is one row") << three << std::optional<double>() << QSizeF(136, 20);
        // The wide child wraps once and stands alone, with no empty row before or after it. The
        // width answered is still the given 50, not 200.
        QTest::newRow("child wider than width")
            << QList<QSizeF> {{10, 5}, {200, 10}, {10, 5}} << std::optional<double>(50) << QSizeF(50, 5 + 8 + 10 + 8 + 5);
    }
    void sizeThatFits()
    {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(std::optional<double>, width);
        QFETCH(QSizeF, expected);
        QCOMPARE(FlowLayout::sizeThatFits(sizes, width, 8), expected);
    }

    void placesRowsLeftAlignedAndCentredVertically()
    {
        const QList<QSizeF> sizes {{40, 10}, {30, 20}, {50, 16}, {200, 4}};
        const QList<QRectF> rects = FlowLayout::place(sizes, QRectF(5, 7, 100, 500), 8);
        QCOMPARE(rects[0], QRectF(5, 7 + 5, 40, 10)); // centred on the row's 20
        // x is 5 + 40 + 8. The third child would bring the row to 136, past the 100 available, so
        // it wraps.
        QCOMPARE(rects[1], QRectF(53, 7, 30, 20));
        QCOMPARE(rects[2], QRectF(5, 7 + 28, 50, 16));      // new row: 20 + 8 below
        QCOMPARE(rects[3], QRectF(5, 7 + 28 + 24, 200, 4)); // too wide: its own row, not shrunk
    }

    // As a Qt layout: ideal sizes, wrapping to the widget's width, height for width.
    void asAWidgetLayout()
    {
        QWidget host;
        auto* flow = new FlowLayout(&host, 6);
        QList<Box*> boxes;
        for (QSize s : {QSize(60, 20), QSize(60, 24), QSize(60, 20)}) {
            boxes.append(new Box(s));
            flow->addWidget(boxes.last());
        }
        QCOMPARE(flow->sizeHint(), QSize(192, 24));
        // Two boxes take 60 + 6 + 60 = 126 of the 130; the third would need 192.
        QCOMPARE(flow->heightForWidth(130), 24 + 6 + 20);
        QCOMPARE(flow->minimumSize(), QSize(60, 24));
        host.resize(130, 50);
        host.show();
        QCOMPARE(boxes[0]->geometry(), QRect(0, 2, 60, 20));
        QCOMPARE(boxes[1]->geometry(), QRect(66, 0, 60, 24));
        QCOMPARE(boxes[2]->geometry(), QRect(0, 30, 60, 20));
        boxes[1]->hide(); // hidden children take no place
        // The two boxes left need 126, so a single row of 20 remains.
        QCOMPARE(flow->heightForWidth(130), 20);
    }
};

QTEST_MAIN(TestFlowLayout)
#include "tst_FlowLayout.moc"
