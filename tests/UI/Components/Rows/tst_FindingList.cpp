/*
 * Builds lists of findings in memory and checks what their rows show, announce and emit. Entries
 * enter a FindingList through its constructor or setFindings and come back as FindingRow widgets
 * from rows(), whose labels, state and grabbed pixels are read and whose buttons are pressed. What
 * the user chooses leaves through the list's remedyRequested and turnOffRequested signals, which
 * the tests catch in lambdas that append to a local list. Entry::of, the step from a diagnostics
 * Finding to a list entry, is tested without widgets.
 */
#include "UI/BackgroundItems/TurnOffReviewSheet.h"
#include "UI/Components/Rows/FindingList.h"

#include "Diagnostics/Finding.h"

#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace sprylo;
using Entry = FindingListEntry;
using Scheme = Appearance::Scheme;

namespace {

// The base entry for the tests: three paragraphs of detail and some evidence, while summary,
// visual, remedy and review are left unset. A test changes just the field it is about, so a new
// default here would alter the expectations of many tests at once.
Entry finding(const QString& id, Entry::Severity severity = Entry::Severity::moderate)
{
    Entry f;
    f.id = id;
    f.category = Entry::Category::memoryHog;
    f.severity = severity;
    f.title = QStringLiteral("Safari is using 6.2 GB");
    f.detail = QStringLiteral("First paragraph.\n\nSecond paragraph.\n\nThird paragraph.");
    f.evidence = QStringLiteral("Footprint sampled every 3 s for 20 min.");
    return f;
}

// The texts of the unfolded details, in order, before the evidence box.
QStringList detailTexts(FindingRow* row)
{
    QStringList texts;
    // Only direct children count. A recursive search would also pick up labels nested deeper, such
    // as text inside the evidence box.
    for (auto* label : row->details()->findChildren<TextLabel*>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

// The key fact is a TextLabel for plain text and stats, but another kind of widget for a meter or
// chips. The cast then gives null and the result is an empty string, so an empty label and a
// missing one look the same to the caller.
QString keyFactText(FindingRow* row)
{
    auto* label = qobject_cast<TextLabel*>(row->keyFact());
    return label ? label->text() : QString();
}

// The point is in w's own coordinates, near its top left corner and not at its centre, so w has to
// be larger than 4 pixels both ways.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 4));
}

} // namespace

class TestFindingList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so that the widgets below are built with this font family
    // and their text measures do not depend on the desktop's font.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void dividersBetweenRows()
    {
        // Dividers stand between rows only, one fewer than the rows: 0 for one row, 2 for three.
        FindingList one({finding(QStringLiteral("a"))});
        QCOMPARE(one.rows().size(), 1);
        QCOMPARE(one.dividerCount(), 0);
        FindingList three({finding(QStringLiteral("a")), finding(QStringLiteral("b")), finding(QStringLiteral("c"))});
        QCOMPARE(three.dividerCount(), 2);
        QCOMPARE(three.card()->padding(), 6.0);
        QCOMPARE(three.card()->cornerRadius(), 14.0);
    }

    void leadAndReasoning()
    {
        FindingList list({finding(QStringLiteral("plain"))});
        FindingRow* row = list.rows().first();
        QCOMPARE(keyFactText(row), QStringLiteral("First paragraph."));
        // The detail is split at its blank lines. Its first paragraph serves as the key fact and
        // is still repeated in the unfolded details.
        QCOMPARE(detailTexts(row),
                 (QStringList {QStringLiteral("First paragraph."), QStringLiteral("Second paragraph."),
                               QStringLiteral("Third paragraph.")}));

        Entry summarised = finding(QStringLiteral("summarised"));
        // A summary replaces the first paragraph as the key fact and is put ahead of the detail,
        // which gives 1 + 3 = 4 texts.
        summarised.summary = QStringLiteral("It grew all afternoon.");
        FindingList withSummary({summarised});
        row = withSummary.rows().first();
        QCOMPARE(keyFactText(row), QStringLiteral("It grew all afternoon."));
        QCOMPARE(detailTexts(row).size(), 4);
        QCOMPARE(detailTexts(row).first(), QStringLiteral("It grew all afternoon."));

        Entry empty = finding(QStringLiteral("empty"));
        empty.detail.clear();
        FindingList emptyList({empty});
        row = emptyList.rows().first();
        QCOMPARE(keyFactText(row), QString());
        QCOMPARE(detailTexts(row), QStringList {QString()}); // one empty paragraph before the evidence
    }

    void actions()
    {
        Entry both = finding(QStringLiteral("both"));
        both.remedy = Entry::Remedy {QStringLiteral("Quit Safari"), false};
        both.review = Entry::Review {QStringLiteral("Review"), {}};
        Entry permanent = finding(QStringLiteral("permanent"));
        permanent.remedy = Entry::Remedy {QStringLiteral("Turn Off"), true};
        Entry review = finding(QStringLiteral("review"));
        review.review = Entry::Review {QStringLiteral("Review 3 items"), {}};
        Entry neither = finding(QStringLiteral("neither"));

        // Declared before the list, so it outlives the list whose signal handler appends to it.
        QList<QString> applied;
        FindingList list({both, permanent, review, neither});
        QObject::connect(&list, &FindingList::remedyRequested, [&applied](const Entry& f) { applied << f.id; });
        const auto rows = list.rows();
        QCOMPARE(rows[0]->actionButton()->text(), QStringLiteral("Quit Safari")); // the remedy wins
        QCOMPARE(rows[0]->actionButton()->toolTip(), QString());
        // Only a permanent remedy gets this tooltip; the first row's remedy is not permanent and
        // its tooltip is empty.
        QCOMPARE(rows[1]->actionButton()->toolTip(), QStringLiteral("Stays fixed after a restart."));
        QCOMPARE(rows[2]->actionButton()->text(), QStringLiteral("Review 3 items"));
        QCOMPARE(rows[2]->actionButton()->toolTip(),
                 QStringLiteral("Shows what would be turned off first. Each can be turned back on in Apps, under Starts "
                                "with your computer."));
        // With neither a remedy nor a review there is no button at all, so callers have to check
        // actionButton() for null.
        QVERIFY(!rows[3]->actionButton());

        // Pressing twice applies twice; guarding is the owner's business. The row does not unfold.
        list.show();
        click(rows[0]->actionButton());
        click(rows[0]->actionButton());
        QCOMPARE(applied, (QList<QString> {QStringLiteral("both"), QStringLiteral("both")}));
        QVERIFY(!rows[0]->isExpanded());
    }

    void longTitleKeepsToTwoLines()
    {
        Entry f = finding(QStringLiteral("long"));
        // Three repeats make a title far too long for two lines at 200 pixels. The height must
        // stop at two lines there, yet fall to one line when the width is ample, so two lines are
        // a limit and not a fixed height.
        f.title = QStringLiteral("An application that has been holding a great deal of memory all afternoon long").repeated(3);
        FindingList list({f});
        TextLabel* title = list.rows().first()->titleLabel();
        const int line = title->fontMetrics().lineSpacing();
        QCOMPARE(title->heightForWidth(200), 2 * line);
        QCOMPARE(title->heightForWidth(100000), line);
    }

    void chipsShowFourAndNameAll()
    {
        Entry f = finding(QStringLiteral("chips"));
        QList<Entry::Chip> chips;
        // Odd items carry a count and even ones none, so both forms of a chip appear: "Item 1 1"
        // is the label with its count, "Item 2" the label alone.
        for (int i = 1; i <= 6; ++i)
            chips.append(Entry::Chip {QStringLiteral("Item %1").arg(i), i % 2 ? std::optional<int>(i) : std::nullopt});
        f.visual = chips;
        FindingList list({f});
        QWidget* line = list.rows().first()->keyFact();
        auto* more = line->findChild<TextLabel*>();
        QVERIFY(more);
        // Six chips less the four shown leave 2.
        QCOMPARE(more->text(), QStringLiteral("+2 more"));
        // The search is recursive, so the total of 5 also proves that the last two chips have no
        // widgets, not even hidden ones.
        QCOMPARE(line->findChildren<QWidget*>().size(), 4 + 1);
        // The accessible name lists the six chips in full, because "+2 more" alone would not tell
        // a screen reader user what was left out.
        QCOMPARE(line->accessibleName(), QStringLiteral("Item 1 1, Item 2, Item 3 3, Item 4, Item 5 5, Item 6"));
    }

    void statsLine()
    {
        Entry f = finding(QStringLiteral("stats"));
        f.visual = QList<Entry::Stat> {{QStringLiteral("3"), QStringLiteral("agents")},
                                       {QStringLiteral("1.2 GB"), QStringLiteral("memory")}};
        FindingList list({f});
        // Value and label are joined by one space, and the stats by a middle dot with two spaces
        // on either side.
        QCOMPARE(keyFactText(list.rows().first()), QStringLiteral("3 agents  ·  1.2 GB memory"));
    }

    // A fraction above 1 fills the whole bar; a marker below 0 sits at the
    // leading edge; no marker draws none.
    void meterLine()
    {
        // Draws one meter and returns its bar as an image, or a null image if no bar was found.
        // The appearance is set before the grab, since the colours depend on it, and the list can
        // be deleted afterwards because the image holds its own pixels.
        auto render = [](double fraction, std::optional<double> marker) {
            Entry f = finding(QStringLiteral("meter"), Entry::Severity::high);
            f.visual = Entry::Meter {fraction, marker, QStringLiteral("94% full")};
            auto* list = new FindingList({f});
            Appearance::setFor(list, Appearance(Scheme::light));
            QWidget* bar = nullptr;
            // The bar is recognised by its size alone, 120 × 9. Changing that size in the row
            // makes the search come up empty, and the isNull check below then fails.
            for (QWidget* w : list->rows().first()->keyFact()->findChildren<QWidget*>())
                if (w->size() == QSize(120, 9))
                    bar = w;
            QImage image = bar ? bar->grab().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
            delete list;
            return image;
        };
        // The entry has high severity, for which the fill uses the critical colour.
        const QColor critical = Palette::critical.resolve(Appearance(Scheme::light));
        const QImage full = render(1.4, std::nullopt);
        QVERIFY(!full.isNull());
        // At x = 117 of 120, a fill of 1.4 must have been cut to the full width and still reach
        // the end. Row 4 is the middle of the bar's 9 rows.
        QCOMPARE(QColor(full.pixel(117, 4)), critical);
        QCOMPARE(full.pixel(60, 0), full.pixel(0, 0)); // no marker above the bar
        // A marker at -0.1 is moved to 0, so the pixel in the corner is dark. Columns 5 and 60
        // match, which shows that the marker is narrower than five pixels and nothing else is
        // drawn along the top row.
        const QImage marked = render(0.3, -0.1);
        QVERIFY(QColor(marked.pixel(0, 0)).lightness() < QColor(marked.pixel(5, 0)).lightness() - 40); // at the leading edge
        QCOMPARE(marked.pixel(5, 0), marked.pixel(60, 0));
    }

    void foldingWithAndWithoutReduceMotion()
    {
        FindingList list({finding(QStringLiteral("a"))});
        FindingRow* row = list.rows().first();
        // The second argument turns on reduced motion. It is set before the click so that the
        // first unfolding already follows it.
        Appearance::setFor(&list, Appearance(Scheme::light, true));
        list.show();
        // isVisible() is true only when the ancestors are shown as well, so this check and the
        // later ones mean something only after list.show().
        QVERIFY(!row->details()->isVisible());
        click(row->header());
        QVERIFY(row->isExpanded());
        // With reduced motion the row is in its final state as soon as the click returns; no event
        // loop has run in between.
        QVERIFY(!row->isAnimating());
        QVERIFY(row->details()->isVisible());
        QCOMPARE(row->chevron()->rotation(), 90.0);
        // The description names what the next press will do, not the current state: "Hide" while
        // unfolded, "Show" while folded.
        QCOMPARE(row->header()->accessibleDescription(), QStringLiteral("Hide why it matters"));

        Appearance::setFor(&list, Appearance(Scheme::light, false));
        row->toggle();
        QVERIFY(row->isAnimating());
        // Runs the event loop until the animation ends. The checks after it describe the folded
        // end state and could fail halfway through.
        QTRY_VERIFY(!row->isAnimating());
        QVERIFY(!row->details()->isVisible());
        QCOMPARE(row->chevron()->rotation(), 0.0);
        QCOMPARE(row->header()->accessibleDescription(), QStringLiteral("Show why it matters"));
    }

    void stateFollowsTheFindingId()
    {
        FindingList list({finding(QStringLiteral("a")), finding(QStringLiteral("b"))});
        Appearance::setFor(&list, Appearance(Scheme::light, true));
        list.rows()[0]->toggle();
        // The unfolded "a" moves from the first place to the second and takes its state along,
        // while the new "c" starts folded. If state went by position, row 0 would be the open one.
        // The rows are asked for again because pointers from before setFindings may no longer
        // belong to the list.
        list.setFindings({finding(QStringLiteral("c")), finding(QStringLiteral("a"))});
        QVERIFY(!list.rows()[0]->isExpanded());
        QVERIFY(list.rows()[1]->isExpanded());
        QCOMPARE(list.dividerCount(), 1);
    }

    // Two findings can share an id (two windows of one browser): each row
    // keeps its own state.
    void findingsSharingAnId()
    {
        FindingList list({finding(QStringLiteral("same")), finding(QStringLiteral("same"))});
        Appearance::setFor(&list, Appearance(Scheme::light, true));
        // Unfolding the second twin is the telling case: a lookup by id alone would open the first
        // row, or both, after setFindings.
        list.rows()[1]->toggle();
        list.setFindings({finding(QStringLiteral("same")), finding(QStringLiteral("same"))});
        QVERIFY(!list.rows()[0]->isExpanded());
        QVERIFY(list.rows()[1]->isExpanded());
    }

    // A diagnostics finding becomes a row that carries its own remedy and
    // its review's units, so the owner never looks them up by id.
    void entryOfAFinding()
    {
        Finding f;
        f.id = QStringLiteral("launch.updaters");
        f.category = Finding::Category::backgroundItem;
        f.severity = Finding::Severity::moderate;
        f.title = QStringLiteral("2 auto-updaters are set to start with your computer");
        f.visual = Finding::Visual(QList<Finding::Chip> {{QStringLiteral("Google"), 2}});
        Finding::Remedy remedy;
        remedy.label = QStringLiteral("Review all 2");
        remedy.isPermanent = true;
        f.remedy = remedy;
        // The item has just a raw label. Below, the review entry shows the readable "Google
        // Software Update" while the LaunchItem it carries still equals this one.
        LaunchItem item;
        item.label = QStringLiteral("com.google.keystone.agent");
        f.review = Finding::Review {QStringLiteral("Review 1 updaters"), {item}};
        const Entry entry = Entry::of(f);
        QCOMPARE(entry.category, Entry::Category::backgroundItem);
        QCOMPARE(entry.severity, Entry::Severity::moderate);
        QCOMPARE(entry.remedy->label, QStringLiteral("Review all 2"));
        QVERIFY(entry.remedy->isPermanent);
        // The entry's own remedy holds what the button needs. The original Finding::Remedy travels
        // beside it in a QVariant, so whoever applies it gets the diagnostics type back unchanged.
        QCOMPARE(entry.remedyAction.value<Finding::Remedy>().label, QStringLiteral("Review all 2"));
        // std::get throws if the visual holds another alternative, so this line also checks that
        // chips stayed chips.
        QCOMPARE(std::get<QList<Entry::Chip>>(entry.visual), (QList<Entry::Chip> {{QStringLiteral("Google"), 2}}));
        QCOMPARE(entry.review->items.first().label, QStringLiteral("Google Software Update"));
        QCOMPARE(entry.review->items.first().item.value<LaunchItem>(), item);
    }

    void accessibilityAndIcon_data()
    {
        QTest::addColumn<Entry::Category>("category");
        QTest::addColumn<QString>("icon");
        QTest::newRow("rosetta") << Entry::Category::rosetta << "cpu";
        QTest::newRow("backgroundItem") << Entry::Category::backgroundItem << "autostartstop";
        QTest::newRow("memoryLeak") << Entry::Category::memoryLeak << "chart.line.uptrend.xyaxis";
        QTest::newRow("diskHeadroom") << Entry::Category::diskHeadroom << "internaldrive";
        QTest::newRow("memoryHog") << Entry::Category::memoryHog << "memorychip";
    }
    void accessibilityAndIcon()
    {
        QFETCH(Entry::Category, category);
        QFETCH(QString, icon);
        Entry f = finding(QStringLiteral("x"), Entry::Severity::high);
        f.category = category;
        QCOMPARE(f.iconName(), icon);
        // A symbol name set on the entry wins over the icon of its category; left empty, the
        // category decides.
        f.symbolName = QStringLiteral("lock.shield");
        QCOMPARE(f.iconName(), QStringLiteral("lock.shield"));

        FindingList list({f});
        FindingRow* row = list.rows().first();
        // The accessible name joins the title and the severity in words, "Fix first" for high and
        // "Worth fixing" for moderate. The pill is shown for high only, so for a moderate finding
        // these words carry the severity.
        QCOMPARE(row->header()->accessibleName(), QStringLiteral("Safari is using 6.2 GB, Fix first"));
        QVERIFY(row->fixFirstPill());
        FindingList moderate({finding(QStringLiteral("m"))});
        QVERIFY(!moderate.rows().first()->fixFirstPill());
        QCOMPARE(moderate.rows().first()->header()->accessibleName(), QStringLiteral("Safari is using 6.2 GB, Worth fixing"));
    }

    // The review button opens the turn-off review sheet the root installs,
    // wherever a list is made: its choice goes to the list's owner, and closing it
    // ends the review.
    void reviewSheet()
    {
        // The factory is set on the class and not on one list. It has to be in place before the
        // review button is pressed, and it stays set for lists made later in the same process.
        FindingList::installReviewSheet(TurnOffReviewSheet::factory());
        // Wraps a LaunchItem in a QVariant, the form in which a review item carries its unit. The
        // id is the title of the scope, a dot and the label.
        const auto unit = [](const QString& label) {
            LaunchItem item;
            item.label = label;
            item.id = LaunchItem::title(LaunchItem::Scope::userAgent) + QLatin1Char('.') + label;
            item.purpose = LaunchItem::Purpose::updater;
            return QVariant::fromValue(item);
        };
        Entry f = finding(QStringLiteral("bg"), Entry::Severity::moderate);
        // The three units end differently: the first starts unticked, the second keeps its tick
        // and the third is unticked by hand. Only com.dropbox.update.service is left to turn off.
        f.review = Entry::Review {QStringLiteral("Review 3 updaters"),
                                  {{QStringLiteral("Zoom updater"), unit(QStringLiteral("us.zoom.updater.service"))},
                                   {QStringLiteral("Dropbox helper"), unit(QStringLiteral("com.dropbox.update.service"))},
                                   {QStringLiteral("Steam"), unit(QStringLiteral("steam-update.timer"))}}};
        QStringList turnedOff;
        FindingList list({f});
        QObject::connect(&list, &FindingList::turnOffRequested, [&turnedOff](const QList<Entry::ReviewItem>& items) {
            for (const auto& item : items)
                turnedOff << item.item.value<LaunchItem>().label;
        });
        list.show();
        FindingRow* row = list.rows().first();
        click(row->actionButton());
        QVERIFY(row->isReviewing());
        // The row returns a sheet of whatever type the factory made, so the cast fails if another
        // factory is installed.
        auto* sheet = qobject_cast<TurnOffReviewSheet*>(row->reviewSheet());
        QVERIFY(sheet);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Turn off these updaters?"));
        QVERIFY(!sheet->isTicked(0)); // brings security fixes: best left on
        sheet->setTicked(2, false);
        // click() delivers its signals before it returns, so the choice and the end of the review
        // can be checked at once.
        sheet->confirmButton()->click();
        QCOMPARE(turnedOff, QStringList {QStringLiteral("com.dropbox.update.service")});
        QVERIFY(!row->isReviewing());

        click(row->actionButton());
        // Fetched again, since the first review has ended and its sheet pointer must not be
        // reused.
        sheet = qobject_cast<TurnOffReviewSheet*>(row->reviewSheet());
        QVERIFY(sheet);
        sheet->cancelButton()->click();
        QVERIFY(!row->isReviewing());
        // Still the one unit from the first round: cancelling ends the review without emitting a
        // choice.
        QCOMPARE(turnedOff.size(), 1);
    }
};

QTEST_MAIN(TestFindingList)
#include "tst_FindingList.moc"
