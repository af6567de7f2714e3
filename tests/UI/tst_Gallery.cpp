// Renders every shared component in the four appearances to PNG files under
// the build folder (gallery/), so a person can look at them.
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/FlowLayout.h"
#include "UI/Components/Widgets/FoldedText.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Components/Widgets/HoverAffordance.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/SectionHeader.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StatusPill.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/Components/Widgets/Treemap.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <functional>

using namespace sprylo;

namespace {

// The order of this array ties images to file names: renderSheet appends one image per entry, then
// looks up the name for image i in entry i. Each name() also ends up in a file name, so two
// entries with the same name would overwrite each other's PNG.
const Appearance kAppearances[] = {
    Appearance(Appearance::Scheme::light),
    Appearance(Appearance::Scheme::dark),
    Appearance(Appearance::Scheme::lightHighContrast),
    Appearance(Appearance::Scheme::darkHighContrast),
};

QString galleryDir()
{
    // SPRYLO_BUILD_DIR has to be a string literal set by the build, because it is joined to
    // "/gallery" at compile time. mkpath creates missing parents and accepts a folder that already
    // exists. Its result is not looked at, so a folder that can't be made shows up later as a
    // failed save in renderSheet.
    const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/gallery");
    QDir().mkpath(dir);
    return dir;
}

// A page-coloured sheet that holds one component.
class Sheet : public QWidget {
public:
    // With the width fixed, the height is the only measure left for renderSheet to work out.
    explicit Sheet(int width) { setFixedWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The colour is looked up through this widget, so renderSheet gives the sheet its
        // appearance before it renders.
        p.fillRect(rect(), Palette::page.in(this));
    }
};

// Builds the content once per appearance, lays the four sheets side by side
// and writes them at 2x.
void renderSheet(const QString& name, int width, const std::function<QWidget*()>& build)
{
    // build runs once for each appearance and has to return a new widget without an owner every
    // time. The sheet takes that widget as a child and deletes it at the end of the loop pass, so
    // a widget kept and returned twice would dangle.
    QList<QImage> images;
    for (const Appearance& appearance : kAppearances) {
        Sheet sheet(width);
        // The appearance goes on the sheet before the content is built and added, so the content
        // joins a parent that already has its final look.
        Appearance::setFor(&sheet, appearance);
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(build());
        sheet.adjustSize();
        // heightForWidth gives -1 when nothing in the layout trades width for height, and the size
        // hint is used then. Wrapped text and flow layouts do make that trade, and for them the
        // size hint could belong to another width and cut off or pad the sheet.
        sheet.resize(width, sheet.heightForWidth(width) > 0 ? sheet.heightForWidth(width) : sheet.sizeHint().height());
        // The image has twice as many pixels per side as the sheet has points, so a 560 point
        // sheet becomes 1120 pixels wide. The device pixel ratio of 2 lets the widgets go on
        // painting in points; without it they would fill only the top left quarter.
        QImage image(sheet.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage holds uninitialised memory, so it is cleared before anything is painted on
        // it.
        image.fill(Qt::transparent);
        // render() also works on a widget that was never shown: it activates pending layouts and
        // paints the children too, so no window appears.
        sheet.render(&image);
        images.append(image);
    }
    for (int i = 0; i < images.size(); ++i) {
        const QString file = QStringLiteral("%1/%2-%3.png").arg(galleryDir(), name, kAppearances[i].name());
        // A failed save marks the running test as failed and returns from renderSheet at once, so
        // the later appearances are not written. The three-argument arg() replaces all markers in
        // one pass, so a percent sign in the build path can't be taken for a marker.
        QVERIFY(images[i].save(file));
    }
}

// Paints every symbol with its name.
class SymbolSheet : public QWidget {
public:
    SymbolSheet() { setMinimumHeight(rows() * 56); }
    // Rounds up to whole rows of six: 12 names give (12 + 5) / 6 = 2 rows, 13 give 3, and none
    // give 0. The 56 points per row in the constructor must match the row height used in
    // paintEvent, or the last rows are cut off.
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
            // The remainder picks the column and the whole-number division the row: i = 8 lands in
            // column 2 of row 1, whose top is at 56. The symbol takes points 4 to 28 of the cell
            // and the name 32 to 52.
            const QRectF c((i % 6) * cell, (i / 6) * 56, cell, 56);
            Symbol::paint(p, QRectF(c.center().x() - 12, c.top() + 4, 24, 24), names[i], SystemColor::primary(a));
            p.setPen(SystemColor::secondary(a));
            p.drawText(QRectF(c.left(), c.top() + 32, cell, 20), Qt::AlignHCenter | Qt::AlignTop, names[i]);
        }
    }
};

// Tiles of a treemap in the palette's series colours.
class TreemapSheet : public QWidget {
public:
    // The widget has no layout or content to measure, so its height has to be set here; the width
    // comes from the sheet.
    TreemapSheet() { setFixedHeight(240); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        // Equal values, a zero and a fraction below one are included on purpose as layout cases.
        // The zero stands before the 0.5, so the list is not in strictly falling order.
        const QList<double> values {6, 6, 4, 3, 2, 2, 1, 0, 0.5};
        // Rectangle i is taken to belong to value i: the loop below uses the same index for the
        // tile, its colour and its label.
        const QList<QRectF> rects = Treemap::layout(values, QRectF(0, 0, width(), height()), 8);
        const PaletteColor colors[] = {Palette::memory,   Palette::reclaim, Palette::normal,    Palette::warning,
                                       Palette::critical, Palette::ink,     Palette::railBorder};
        p.setFont(Fonts::system(11, QFont::DemiBold));
        for (int i = 0; i < rects.size(); ++i) {
            // A tile without area is skipped before the inset below, which would turn its size
            // negative.
            if (rects[i].isEmpty())
                continue;
            // One point off each side leaves a two point gap between tiles that touch.
            const QRectF r = rects[i].adjusted(1, 1, -1, -1);
            // Seven colours serve nine values, so the index wraps: value 7 (the zero) would get
            // the first colour again and value 8 (the 0.5) gets the second.
            p.fillRect(r, withOpacity(colors[i % 7].resolve(a), 0.85));
            p.setPen(a.isDark() ? Qt::black : Qt::white);
            p.drawText(r.adjusted(6, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop, QString::number(values[i]));
        }
    }
};

// The tray icon at the sizes panels use, with no figure and with figures
// over an empty, a half-full and a full gauge, on a light and a dark panel
// (a panel's colour need not follow the desktop's appearance). Each square
// is shown at its size and enlarged four times, pixel for pixel.
class TraySheet : public QWidget {
public:
    // The figure and the load are separate because the gauge can be filled while no figure is
    // drawn; an empty readout means no figure.
    struct Row {
        std::optional<double> readout;
        PressureLevel level;
        double load;
    };
    // The figures run from one digit to three (7, 42, 100), so the narrowest and the widest text
    // are both drawn at every size. A new row needs no other change, since the height and the
    // paint loop both follow the list.
    static inline const QList<Row> rows {
        {std::nullopt, PressureLevel::normal, 35},
        {std::nullopt, PressureLevel::critical, 90},
        {7, PressureLevel::normal, 7},
        {42, PressureLevel::normal, 42},
        {64, PressureLevel::warning, 64},
        {88, PressureLevel::critical, 88},
        {100, PressureLevel::critical, 100},
    };
    static constexpr int sides[] = {16, 22, 32};

    // Seven rows give 7 * 72 + 16 = 520 points: 8 above the first row and 8 below the last 72
    // point step. The largest enlarged square is 64 points high, so it fits in its step.
    TraySheet() { setFixedHeight(int(rows.size()) * 72 + 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const Appearance a = Appearance::of(this);
        const QColor panels[] = {QColor(0xeb, 0xeb, 0xeb), QColor(0x24, 0x24, 0x24)};
        const double half = width() / 2.0;
        for (int panel = 0; panel < 2; ++panel) {
            p.fillRect(QRectF(panel * half, 0, half, height()), panels[panel]);
            // Each panel starts its own run of columns 8 points in. On the 560 point sheet the
            // margins leave 520, so a panel is 260 wide; x goes 8, 72, 148 and the last column
            // ends its step at 244. A further size or a larger one would need a wider sheet in
            // trayIcons.
            double x = panel * half + 8;
            for (const int side : sides) {
                for (int row = 0; row < rows.size(); ++row) {
                    const Row& r = rows[row];
                    // The square is made from the sheet's appearance and not from the panel
                    // colour, so both panels show the same icon for a given row.
                    const QImage square = GaugeIconRenderer::traySquare(side, r.level, r.load, r.readout, a);
                    const double y = 8 + row * 72;
                    // The sheet is written at twice its size: half a point is one pixel.
                    p.drawImage(QRectF(x, y, side / 2.0, side / 2.0), square);
                    // Twice the side in points is four times the side in pixels. The painter's
                    // SmoothPixmapTransform hint stays off, so single pixels remain sharp blocks;
                    // turning it on would blur them.
                    p.drawImage(QRectF(x + 20, y, side * 2, side * 2), square);
                }
                // Steps past the small square's 20 point slot, the enlarged square and a gap of
                // 12: for side 22 that is 20 + 44 + 12 = 76.
                x += 20 + side * 2 + 12;
            }
        }
    }
};

} // namespace

// Each test hands renderSheet a builder and passes when its four PNGs are saved. No pixels are
// compared, so a component that looks wrong still passes and has to be spotted by eye.
class TestGallery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the first test, so the font family is in place before any component
    // is built or measured.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }
    void cleanupTestCase()
    {
        // Override cursors form a stack and each restore removes one, so the loop runs until
        // overrideCursor() returns null. The hovered row in cardsButtonsAndLabels gets an enter
        // event but no leave event, so a cursor pushed on entering would not be popped by a leave.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void trayIcons()
    {
        renderSheet(QStringLiteral("tray"), 560, [] { return new TraySheet; });
    }

    void symbols()
    {
        renderSheet(QStringLiteral("symbols"), 900, [] { return new SymbolSheet; });
    }

    void pillsBarsBannersAndEmptyStates()
    {
        renderSheet(QStringLiteral("status"), 560, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(14);
            auto* pills = new QHBoxLayout;
            pills->setSpacing(8);
            pills->addWidget(new StatusPill(QStringLiteral("Normal"), Palette::normal));
            pills->addWidget(new StatusPill(QStringLiteral("Warning"), Palette::warning));
            pills->addWidget(new StatusPill(QStringLiteral("Critical"), Palette::critical));
            pills->addWidget(new StatusPill(QStringLiteral("Can be cleared"), Palette::reclaim));
            // The stretch takes up the spare width, so the pills keep their own size at the left.
            pills->addStretch(1);
            column->addLayout(pills);

            auto* bars = new QWidget;
            auto* barColumn = new QVBoxLayout(bars);
            barColumn->setContentsMargins(0, 0, 0, 0);
            barColumn->setSpacing(10);
            // The parts add up to 271 of 500, so a good part of the bar stays free. The last part
            // is only 0.2 percent, which shows how a sliver is drawn next to large parts.
            barColumn->addWidget(MeterBar::capacity({{QStringLiteral("apps"), 120, ColorRoles::of(Palette::memory)},
                                                     {QStringLiteral("caches"), 60, ColorRoles::of(Palette::reclaim)},
                                                     {QStringLiteral("system"), 90, ColorRoles::secondary()},
                                                     {QStringLiteral("tiny"), 1, ColorRoles::of(Palette::warning)}},
                                                    500, 10, 0.8));
            barColumn->addWidget(MeterBar::capacity({{QStringLiteral("used"), 460, ColorRoles::of(Palette::critical)}}, 500, 14));
            // A total of 0 with a part of 10 is the edge case here: no share can be worked out by
            // dividing.
            barColumn->addWidget(MeterBar::capacity({{QStringLiteral("none"), 10, ColorRoles::of(Palette::memory)}}, 0, 8, 0.0));
            column->addWidget(new Card(bars));

            column->addWidget(new OutcomeBanner(QStringLiteral("Moved 12 items (3.4 GB) to the Trash."), true));
            column->addWidget(new OutcomeBanner(QStringLiteral("Couldn’t move 2 items. “Large Movie.mov”: it’s open in another app. "
                                                               "“node_modules”: you don’t have permission to move it."),
                                                false));
            column->addWidget(new Card(new EmptyStateView(
                QStringLiteral("checkmark.circle"), QStringLiteral("Nothing to give back right now"),
                QStringLiteral("No large app is sitting unused, so there’s nothing worth quitting. Slowdowns show up "
                               "here with their cause: memory running out, swapping, or the disk filling up."),
                Palette::normal)));
            return page;
        });
    }

    void findingList()
    {
        renderSheet(QStringLiteral("findings"), 620, [] {
            using Entry = FindingListEntry;
            // The four entries differ on purpose: this one has a meter, the next has chips, the
            // third has figures and the last has no visual at all. Remedy, review and neither are
            // covered too.
            Entry disk;
            disk.id = QStringLiteral("disk");
            disk.category = Entry::Category::diskHeadroom;
            disk.severity = Entry::Severity::high;
            disk.title = QStringLiteral("Your system disk is almost full");
            disk.detail = QStringLiteral("Only 9 GB are free.\n\nThe system and your apps need room to write.");
            disk.evidence = QStringLiteral("statvfs(/home): 9.1 GB available of 500 GB");
            disk.visual = Entry::Meter {0.94, 0.9, QStringLiteral("94% full · 9 GB free")};
            disk.remedy = Entry::Remedy {QStringLiteral("Clean Up…"), false};

            Entry background;
            background.id = QStringLiteral("bg");
            background.category = Entry::Category::backgroundItem;
            background.severity = Entry::Severity::moderate;
            background.title = QStringLiteral("6 updaters start with your computer");
            background.detail = QStringLiteral("They check for updates all day.");
            background.evidence = QStringLiteral("~/.config/autostart, ~/.config/systemd/user");
            // Chips with a number and chips without one alternate, so both forms can be compared
            // side by side.
            background.visual = QList<Entry::Chip> {{QStringLiteral("Zoom"), 2},  {QStringLiteral("Dropbox"), std::nullopt},
                                                    {QStringLiteral("Steam"), 1}, {QStringLiteral("Slack"), std::nullopt},
                                                    {QStringLiteral("Teams"), 3}, {QStringLiteral("Spotify"), std::nullopt}};
            background.review = Entry::Review {QStringLiteral("Review"), {}};

            Entry leak;
            leak.id = QStringLiteral("leak");
            leak.category = Entry::Category::memoryLeak;
            leak.severity = Entry::Severity::info;
            leak.title = QStringLiteral("Firefox keeps growing");
            // Of the four entries only this one sets a summary besides its detail, and it is also
            // the one unfolded below.
            leak.summary = QStringLiteral("It grew by 2.1 GB over the afternoon without being used.");
            leak.detail = QStringLiteral("Memory that grows while an app sits unused often points to a leak.\n\n"
                                         "Quitting and reopening it gives the memory back.");
            leak.evidence = QStringLiteral("footprint 1.2 GB at 13:05, 3.3 GB at 17:40 (36 samples)");
            leak.visual = QList<Entry::Stat> {{QStringLiteral("+2.1 GB"), QStringLiteral("in 4 hr")},
                                              {QStringLiteral("3.3 GB"), QStringLiteral("now")}};
            leak.remedy = Entry::Remedy {QStringLiteral("Relaunch"), true};

            Entry hog;
            hog.id = QStringLiteral("hog");
            hog.category = Entry::Category::memoryHog;
            hog.severity = Entry::Severity::moderate;
            // The title is long enough to wrap at this sheet's width, which shows how the rest of
            // the row lines up beside two lines.
            hog.title = QStringLiteral("A very long title that needs two lines to say which app holds the most memory right now");
            hog.detail = QStringLiteral("Chromium holds 4.8 GB across 31 processes.");
            hog.evidence = QStringLiteral("/proc/[pid]/status RssAnon + VmSwap");

            auto* list = new FindingList({disk, background, leak, hog});
            Appearance::setFor(list, Appearance(Appearance::Scheme::light, true)); // unfold without animating
            // Index 2 is the leak entry as long as the list keeps the order it was given.
            // Reordering the entries above would unfold another one.
            list->rows()[2]->toggle();
            // Takes the temporary appearance off the list again. If it stayed, the list would hold
            // on to light in all four sheets instead of following the sheet it is placed in.
            Appearance::setFor(list, std::nullopt);
            return list;
        });
    }

    void gauges()
    {
        renderSheet(QStringLiteral("gauges"), 620, [] {
            auto* page = new QWidget;
            auto* grid = new QVBoxLayout(page);
            grid->setContentsMargins(0, 0, 0, 0);
            struct Spec {
                int side;
                double line;
                double fraction;
                PaletteColor color;
                const char* value;
                const char* caption;
            };
            // The text is given apart from the fraction, so the two have to be kept in step by
            // hand. The second row holds the edge values: 0.0 for an empty dial and 1.3 for a load
            // beyond full scale.
            const Spec rows[][3] = {
                {{168, 10, 0.22, Palette::normal, "22%", "Memory pressure"},
                 {140, 11, 0.64, Palette::warning, "64%", "Memory pressure"},
                 {180, 9, 0.93, Palette::critical, "93%", "Memory pressure"}},
                {{124, 9, 0.87, Palette::normal, "87%", "Capacity"},
                 {124, 9, 0.0, Palette::critical, "0%", "Life left"},
                 {150, 11, 1.3, Palette::warning, "130%", "Memory pressure"}},
            };
            for (const auto& row : rows) {
                auto* line = new QHBoxLayout;
                for (const Spec& spec : row) {
                    auto* gauge = new InstrumentGauge(spec.fraction, ColorRoles::of(spec.color), QString::fromUtf8(spec.value),
                                                      QString::fromUtf8(spec.caption), QString(), spec.line, false, false,
                                                      InstrumentGauge::Style::dial);
                    gauge->setFixedSize(spec.side, spec.side);
                    // Centring keeps gauges of different sizes in one row on a shared middle line,
                    // such as 168, 140 and 180.
                    line->addWidget(gauge, 0, Qt::AlignCenter);
                }
                grid->addLayout(line);
            }
            auto* compact = new QHBoxLayout;
            compact->addStretch(1);
            for (double f : {0.1, 0.55, 0.95}) {
                // The colour follows the fraction: 0.1 is below 0.5 and gets normal, 0.55 is below
                // 0.9 and gets warning, 0.95 gets critical. Exactly 0.5 would already count as
                // warning.
                auto* gauge = new InstrumentGauge(f,
                                                  ColorRoles::of(f < 0.5       ? Palette::normal
                                                                     : f < 0.9 ? Palette::warning
                                                                               : Palette::critical),
                                                  QString(), QStringLiteral("Memory pressure"), QString(), 4, false, false,
                                                  InstrumentGauge::Style::compact);
                gauge->setFixedSize(40, 40);
                compact->addWidget(gauge);
            }
            compact->addStretch(1);
            grid->addLayout(compact);
            return new Card(page);
        });
    }

    void flowLayoutAndTreemap()
    {
        renderSheet(QStringLiteral("layouts"), 560, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(14);
            auto* chips = new QWidget;
            // One label and seven pills are too long for a single line, so they have to wrap. The
            // height then depends on the width, which is the case renderSheet asks heightForWidth
            // about.
            auto* flow = new FlowLayout(chips, 6);
            flow->addWidget(new TextLabel(QStringLiteral("Slowdowns today:"), Fonts::system(12), ColorRoles::secondary()));
            for (const char* t : {"09:12 Memory ran out", "10:40 Swapping", "11:02 Safari grew fast", "13:15 Disk filling up",
                                  "14:30 Memory ran out", "16:05 Xcode grew fast", "17:45 Swapping"})
                flow->addWidget(new StatusPill(QString::fromUtf8(t), Palette::warning));
            column->addWidget(new Card(chips));
            column->addWidget(new Card(new TreemapSheet, 6));
            return page;
        });
    }

    void cardsButtonsAndLabels()
    {
        renderSheet(QStringLiteral("cards"), 560, [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(14);
            // Nothing is clicked in the gallery, so the action is empty.
            column->addWidget(new PageBackButton(QStringLiteral("Home"), [] {}));
            column->addWidget(
                new SectionHeader(QStringLiteral("Storage"), QStringLiteral("What fills your disk."),
                                  new PrimaryButton(QStringLiteral("Rescan"), nullptr, PrimaryButton::ControlSize::small)));
            column->addWidget(new SectionHeader(QStringLiteral("Without explanation")));
            column->addWidget(new SectionLabel(QStringLiteral("CACHES")));

            auto* content = new QWidget;
            auto* inner = new QVBoxLayout(content);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(10);
            inner->addWidget(new InfoTitle(QStringLiteral("Memory pressure"), QStringLiteral("How hard the system works.")));
            auto* body = new TextLabel(QStringLiteral("A card holds a group of content, padded 16 and rounded 14."),
                                       Fonts::system(12), ColorRoles::secondary());
            // Wrapping lets the sentence break at the card's width instead of asking for one long
            // line.
            body->setWrapping(true);
            inner->addWidget(body);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            // The same text in all four control sizes makes them comparable. Centring each button
            // vertically stops the layout from stretching the smaller ones to the row's height.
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
            // Toggled once, so the sheet shows the state opposite to the one it is built in.
            folded->toggle();
            column->addWidget(new Card(folded, 12, 14));
            auto* rows = new QWidget;
            auto* rowColumn = new QVBoxLayout(rows);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(2);
            for (const char* title : {"Hovered row", "Row"}) {
                auto* row = new QWidget;
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(10, 8, 10, 8);
                line->addWidget(new TextLabel(QString::fromUtf8(title), Fonts::system(13), ColorRoles::primary()));
                new HoverAffordance(row, 10);
                rowColumn->addWidget(row);
                // Only the first row gets the event, so the second shows the resting look beside
                // it. The HoverAffordance is attached before this point; attached later, it would
                // miss the event.
                if (QByteArray(title).startsWith("Hovered")) {
                    // sendEvent delivers at once and does not take ownership, so the event can
                    // live on the stack. With no leave event after it, the row is not told that
                    // the pointer has gone before the sheet is rendered.
                    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
                    QCoreApplication::sendEvent(row, &enter);
                }
            }
            column->addWidget(new Card(rows, 6));
            auto* narrow = new TextLabel(QStringLiteral("Narrow content stays at the leading edge"), Fonts::system(12),
                                         ColorRoles::primary());
            column->addWidget(new Card(narrow));
            return page;
        });
    }
};

// Supplies main(): it creates the application object, which must exist before any QWidget, and
// then runs the private slots of the class. The moc file is included after it because the Q_OBJECT
// class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestGallery)
#include "tst_Gallery.moc"
