/*
 * Checks the size, colour and layout of the small shared widgets: cards, primary buttons, ink
 * links, section headers and section labels. Appearance::setFor gives a single widget its colour
 * scheme, and the expected colours are resolved from Palette or SystemColor for that same scheme,
 * so no colour values are repeated here. Where a getter cannot show the result, the widget is
 * grabbed into an image and single pixels are compared.
 */
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QtTest>

using namespace sprylo;
using Scheme = Appearance::Scheme;
using Size = PrimaryButton::ControlSize;

class TestCards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Set before any widget exists, because the button sizes below are worked out from the
    // measures of this font.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    // Standard contrast: no border at all. Switching the appearance to
    // increased contrast outlines the same card, without rebuilding it.
    void cardBorderFollowsContrast()
    {
        Card card(new QLabel(QStringLiteral("Content")));
        card.resize(200, 80);
        Appearance::setFor(&card, Appearance(Scheme::light));
        QCOMPARE(card.borderWidth(), 0.0);
        const QImage standard = card.grab().toImage();
        // The pixel lies on the top edge, halfway along and away from the rounded corners, so a
        // border would show here.
        QCOMPARE(QColor(standard.pixel(100, 1)), Palette::surface.resolve(Appearance(Scheme::light)));

        Appearance::setFor(&card, Appearance(Scheme::lightHighContrast));
        QCOMPARE(card.borderWidth(), 1.5);
        const QImage increased = card.grab().toImage();
        QVERIFY(QColor(increased.pixel(100, 1)).lightness() < 200); // the border
        QCOMPARE(QColor(increased.pixel(100, 40)), Palette::surface.resolve(Appearance(Scheme::lightHighContrast)));
    }

    void cardKeepsContentAtLeadingEdge()
    {
        auto* narrow = new QWidget;
        narrow->setFixedSize(50, 20);
        // Padding 16 and corner radius 14. The height of 52 is 20 + 2 × 16, an exact fit, so only
        // the width has room to spare. The content must keep its 50 pixels at the left and neither
        // stretch nor move to the centre.
        Card fixedCard(narrow, 16, 14);
        fixedCard.resize(300, 52);
        fixedCard.show();
        QCOMPARE(narrow->geometry(), QRect(16, 16, 50, 20));

        auto* wide = new QWidget;
        // Content that wants to grow gets the whole width inside the padding, 300 - 2 × 6 = 288,
        // and the card takes over the wish to expand so that its own parent layout gives it room.
        wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Card growingCard(wide, 6, 14);
        growingCard.resize(300, 40);
        growingCard.show();
        QCOMPARE(wide->geometry().left(), 6);
        QCOMPARE(wide->geometry().width(), 300 - 12);
        QVERIFY(growingCard.sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
    }

    void primaryButtonSizes_data()
    {
        QTest::addColumn<Size>("size");
        QTest::addColumn<int>("font");
        QTest::addColumn<double>("vertical");
        QTest::addColumn<double>("horizontal");
        QTest::addColumn<double>("radius");
        QTest::newRow("mini") << Size::mini << 10 << 2.0 << 7.0 << 4.0;
        QTest::newRow("small") << Size::small << 11 << 3.0 << 9.0 << 5.0;
        QTest::newRow("regular") << Size::regular << 13 << 4.0 << 12.0 << 6.0;
        QTest::newRow("large") << Size::large << 13 << 7.0 << 16.0 << 7.0;
        // Extra large has the same measures as large; a change to one must be made to the other or
        // this row fails.
        QTest::newRow("extra large") << Size::extraLarge << 13 << 7.0 << 16.0 << 7.0;
    }
    void primaryButtonSizes()
    {
        QFETCH(Size, size);
        QFETCH(int, font);
        QFETCH(double, vertical);
        QFETCH(double, horizontal);
        QFETCH(double, radius);
        PrimaryButton button(QStringLiteral("Clean Up"), nullptr, size);
        QCOMPARE(button.font().pixelSize(), font);
        QCOMPARE(button.font().weight(), QFont::DemiBold);
        QCOMPARE(PrimaryButton::metrics(size).cornerRadius, radius);
        const QFontMetricsF m(button.font());
        // The padding counts on both sides and the sum is rounded up, so the text is never cut by
        // a fraction of a pixel. A regular button is the text plus 24 wide and plus 8 high, a mini
        // one plus 14 and plus 4.
        QCOMPARE(button.sizeHint(),
                 QSize(qCeil(m.horizontalAdvance(button.text()) + 2 * horizontal), qCeil(m.height() + 2 * vertical)));
    }

    void primaryButtonOpacity()
    {
        PrimaryButton button(QStringLiteral("Go"));
        QCOMPARE(button.drawnOpacity(), 1.0);
        button.setDown(true);
        QCOMPARE(button.drawnOpacity(), 0.8);
        // The button is still down here, so 0.4 shows that being disabled takes precedence and is
        // not multiplied with the pressed 0.8.
        button.setEnabled(false);
        QCOMPARE(button.drawnOpacity(), 0.4); // pressed or not
        button.setDown(false);
        QCOMPARE(button.drawnOpacity(), 0.4);

        // The label is drawn in the on-accent colour over the accent fill.
        button.setEnabled(true);
        button.resize(button.sizeHint());
        Appearance::setFor(&button, Appearance(Scheme::dark));
        const QImage image = button.grab().toImage();
        // Even the smallest size has 7 pixels of side padding, so x = 3 lies in the fill, left of
        // the text. The button has to be enabled and up again by now, or the fill would be drawn
        // translucent and miss the exact colour.
        QCOMPARE(QColor(image.pixel(3, button.height() / 2)), Palette::accent.resolve(Appearance(Scheme::dark)));
    }

    void inkLinkUnderlinesOnHoverAndFadesWhenPressed()
    {
        InkLinkButton link(QStringLiteral("Show all"));
        Appearance::setFor(&link, Appearance(Scheme::light));
        QCOMPARE(link.font().weight(), QFont::DemiBold);
        QCOMPARE(link.drawnColor(), Palette::accentText.resolve(Appearance(Scheme::light)));
        QVERIFY(!link.isUnderlined());
        // The hover events are sent by hand, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&link, &enter);
        QVERIFY(link.isUnderlined());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&link, &leave);
        QVERIFY(!link.isUnderlined());
        link.setDown(true);
        // Compared as a whole percentage, because the stored alpha need not come back as exactly
        // 0.6.
        QCOMPARE(qRound(link.drawnColor().alphaF() * 100), 60);
    }

    void sectionHeaderAndLabel()
    {
        SectionHeader plain(QStringLiteral("Storage"));
        QVERIFY(!plain.infoButton());
        // Searches the children too, so a button that was created but not returned by the getter
        // would be noticed.
        QVERIFY(!plain.findChild<InfoButton*>());
        QCOMPARE(plain.titleLabel()->font().pixelSize(), 22);
        QCOMPARE(plain.titleLabel()->font().weight(), QFont::Bold);

        auto* accessory = new QLabel(QStringLiteral("Rescan"));
        SectionHeader full(QStringLiteral("Storage"), QStringLiteral("What fills the disk."), accessory);
        full.resize(500, 40);
        // Showing the header makes its layout run; before that the geometries below would not be
        // meaningful.
        full.show();
        QVERIFY(full.infoButton());
        QCOMPARE(full.infoButton()->accessibleName(), QStringLiteral("About Storage"));
        // QRect::right() is the last column inside the rectangle, left + width - 1. Hence the
        // extra - 1 for a gap of 6, and 499 as the right edge in a header 500 wide.
        QCOMPARE(full.infoButton()->geometry().left() - full.titleLabel()->geometry().right() - 1, 6);
        QCOMPARE(accessory->geometry().right(), 499); // at the trailing edge

        SectionLabel label(QStringLiteral("Caches"));
        QCOMPARE(label.font().pixelSize(), 11);
        QCOMPARE(label.palette().color(QPalette::WindowText), SystemColor::secondary(Appearance::of(&label)));
    }
};

QTEST_MAIN(TestCards)
#include "tst_Cards.moc"
