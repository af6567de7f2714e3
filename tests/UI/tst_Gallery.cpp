// Renders every shared component in the four appearances to PNG files under
// the build folder (gallery/), so a person can look at them.
#include "UI/Components/Card.h"
#include "UI/Components/FoldedText.h"
#include "UI/Components/InfoTitle.h"
#include "UI/Components/InkLinkButton.h"
#include "UI/Components/PageBackButton.h"
#include "UI/Components/PrimaryButton.h"
#include "UI/Components/SectionHeader.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QDir>
#include <QHBoxLayout>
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

    void cardsButtonsAndLabels()
    {
        renderSheet(QStringLiteral("cards"), 560, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(14);
            column->addWidget(new PageBackButton(QStringLiteral("Home"), [] {}));
            column->addWidget(new SectionHeader(QStringLiteral("Storage"), QStringLiteral("What fills your disk."),
                                                new PrimaryButton(QStringLiteral("Rescan"), nullptr,
                                                                  PrimaryButton::ControlSize::small)));
            column->addWidget(new SectionHeader(QStringLiteral("Without explanation")));
            column->addWidget(new SectionLabel(QStringLiteral("CACHES")));

            auto* content = new QWidget;
            auto* inner = new QVBoxLayout(content);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(10);
            inner->addWidget(new InfoTitle(QStringLiteral("Memory pressure"), QStringLiteral("How hard the system works.")));
            auto* body = new TextLabel(QStringLiteral("A card holds a group of content, padded 16 and rounded 14."),
                                       Fonts::system(12), ColorRoles::secondary());
            body->setWrapping(true);
            inner->addWidget(body);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            for (auto size : {PrimaryButton::ControlSize::mini, PrimaryButton::ControlSize::small,
                              PrimaryButton::ControlSize::regular, PrimaryButton::ControlSize::large})
                buttons->addWidget(new PrimaryButton(QStringLiteral("Move to Trash"), nullptr, size), 0, Qt::AlignVCenter);
            buttons->addStretch(1);
            inner->addLayout(buttons);
            auto* more = new QHBoxLayout;
            auto* disabled = new PrimaryButton(QStringLiteral("Disabled"));
            disabled->setEnabled(false);
            more->addWidget(disabled);
            more->addSpacing(12);
            more->addWidget(new InkLinkButton(QStringLiteral("Show all items")));
            more->addStretch(1);
            inner->addLayout(more);
            column->addWidget(new Card(content));

            auto* folded = new FoldedText(QStringLiteral("It has not been in front for two hours and holds 3.2 GB."),
                                          QStringLiteral("Unused for a while and large."));
            folded->toggle();
            column->addWidget(new Card(folded, 12, 14));
            auto* narrow = new TextLabel(QStringLiteral("Narrow content stays at the leading edge"),
                                         Fonts::system(12), ColorRoles::primary());
            column->addWidget(new Card(narrow));
            return page;
        });
    }
};

QTEST_MAIN(TestGallery)
#include "tst_Gallery.moc"
