// Renders every shared component in the four appearances to PNG files under
// the build folder (gallery/), so a person can look at them.
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <functional>

using namespace sprylo;

namespace {

const Appearance kAppearances[] = {
    Appearance(Appearance::Scheme::light),
    Appearance(Appearance::Scheme::dark),
    Appearance(Appearance::Scheme::lightHighContrast),
    Appearance(Appearance::Scheme::darkHighContrast),
};

QString galleryDir()
{
    const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/gallery");
    QDir().mkpath(dir);
    return dir;
}

// A page-coloured sheet that holds one component.
class Sheet : public QWidget {
public:
    explicit Sheet(int width) { setFixedWidth(width); }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::page.in(this));
    }
};

// Builds the content once per appearance, lays the four sheets side by side
// and writes them at 2x.
void renderSheet(const QString& name, int width, const std::function<QWidget*()>& build)
{
    QList<QImage> images;
    for (const Appearance& appearance : kAppearances) {
        Sheet sheet(width);
        Appearance::setFor(&sheet, appearance);
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(build());
        sheet.adjustSize();
        sheet.resize(width, sheet.heightForWidth(width) > 0 ? sheet.heightForWidth(width) : sheet.sizeHint().height());
        QImage image(sheet.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        sheet.render(&image);
        images.append(image);
    }
    for (int i = 0; i < images.size(); ++i) {
        const QString file = QStringLiteral("%1/%2-%3.png").arg(galleryDir(), name, kAppearances[i].name());
        QVERIFY(images[i].save(file));
    }
}

// Paints every symbol with its name.
class SymbolSheet : public QWidget {
public:
    SymbolSheet() { setMinimumHeight(rows() * 56); }
    int rows() const { return (Symbol::names().size() + 5) / 6; }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        const QStringList names = Symbol::names();
        const double cell = width() / 6.0;
        p.setFont(Fonts::system(9));
        for (int i = 0; i < names.size(); ++i) {
            const QRectF c((i % 6) * cell, (i / 6) * 56, cell, 56);
            Symbol::paint(p, QRectF(c.center().x() - 12, c.top() + 4, 24, 24), names[i], SystemColor::primary(a));
            p.setPen(SystemColor::secondary(a));
            p.drawText(QRectF(c.left(), c.top() + 32, cell, 20), Qt::AlignHCenter | Qt::AlignTop, names[i]);
        }
    }
};

} // namespace

class TestGallery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void symbols()
    {
        renderSheet(QStringLiteral("symbols"), 900, [] { return new SymbolSheet; });
    }
};

QTEST_MAIN(TestGallery)
#include "tst_Gallery.moc"
