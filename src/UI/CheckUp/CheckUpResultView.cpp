/*
 * Shows how a check-up ended: a picture and headline, an explanation, and below them blocks for
 * figures, apps, problems and emptying the Trash. The static functions derive the texts from the
 * result alone, or from it and the emptied Trash, and the constructor hands them to the ResultPage
 * base and then adds the blocks, each of which leaves itself out when it has nothing to tell. The
 * result stays as it was given; later news comes in through setTrash, which redraws the
 * explanation and the Trash step, and markReopened. The page changes nothing on the system itself
 * but emits requests for reopening apps and emptying the Trash.
 */
#include "UI/CheckUp/CheckUpResultView.h"

#include "Core/ByteFormat.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PressureDropGauge.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/SpryloNow/QuitAppsList.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

namespace {

// Disk and memory amounts go through different formatters, so a new text has to pick the helper
// that matches what it measures.
QString disk(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

QString memory(uint64_t bytes)
{
    return ByteFormat::bytes(bytes);
}

// The words bring their own leading space: 1 with " item" and " items" gives "1 item", while 0 and
// 2 take the plural.
QString counted(int64_t n, const QString& one, const QString& many)
{
    return QString::number(n) + (n == 1 ? one : many);
}

// Expects a value already in percent, not a fraction: 62.5 gives "63%", since llround rounds
// halves away from zero, but 0.63 would give "1%".
QString percent(double value)
{
    return QString::number(std::llround(value)) + QLatin1Char('%');
}

} // namespace

// ---- texts -----------------------------------------------------------------

bool CheckUpResultView::appsHandled(const CheckUpResult& result)
{
    // A true answer also guarantees that result.memory is set; makePicture and addFigures read
    // through it on the strength of this check alone.
    return result.memory && !result.memory->appsHandled.isEmpty();
}

uint64_t CheckUpResultView::memoryGivenBack(const CheckUpResult& result)
{
    return result.memory ? result.memory->memoryGivenBack() : 0;
}

// True in just the cases where the headline names an amount of bytes, which are its first two.
bool CheckUpResultView::counts(const CheckUpResult& result)
{
    return result.movedBytes > 0 || memoryGivenBack(result) > 0;
}

// Names one achievement only, and the first that applies wins: bytes moved, memory given back,
// updaters turned off, apps handled. A run that moved files and also turned off 3 updaters
// mentions the files here and leaves the updaters to the figures.
QString CheckUpResultView::headline(const CheckUpResult& result)
{
    if (result.movedBytes > 0)
        return QStringLiteral("Moved ") + disk(result.movedBytes) + QStringLiteral(" to the Trash");
    if (memoryGivenBack(result) > 0)
        return QStringLiteral("Gave back ") + memory(memoryGivenBack(result));
    if (result.updatersTurnedOff.size() == 1)
        return QStringLiteral("Turned off 1 updater");
    if (result.updatersTurnedOff.size() >= 2)
        return QStringLiteral("Turned off %1 updaters").arg(result.updatersTurnedOff.size());
    if (appsHandled(result))
        return QStringLiteral("Apps quit");
    return QStringLiteral("Nothing was changed");
}

QString CheckUpResultView::explanation(const CheckUpResult& result, const std::optional<TrashBinController::Emptied>& emptied)
{
    const uint64_t given = memoryGivenBack(result);
    // Without moved bytes the Trash plays no part, so emptied is looked at only after this block.
    if (result.movedBytes == 0) {
        if (appsHandled(result))
            return given > 0 ? QStringLiteral("It stays free, because the apps holding it have quit.")
                             : QStringLiteral("Other apps used the memory again in the meantime.");
        if (!result.updatersTurnedOff.isEmpty())
            return QStringLiteral("They no longer start with your computer.");
        if (!result.leftOpen.isEmpty())
            return QStringLiteral("The apps you chose got busy, so they stayed open.");
        return QStringLiteral("Nothing you ticked could be changed. The notes below say why.");
    }
    if (emptied)
        return QStringLiteral("The Trash is empty, so the space is back on your disk.");
    // Memory is mentioned only as an addition to the Trash sentence, and only when some was given
    // back; once the Trash is emptied, the return above leaves it out.
    QString text = QStringLiteral("It still takes up space until you empty the Trash.");
    if (given > 0)
        text += QStringLiteral(" Quitting apps gave back ") + memory(given) + QStringLiteral(" of memory.");
    return text;
}

QStringList CheckUpResultView::problems(const CheckUpResult& result)
{
    QStringList lines;
    if (result.memory && !result.memory->appsStillOpen.isEmpty())
        lines << result.memory->appsStillOpen.join(QStringLiteral(", "))
                + QStringLiteral(" stayed open, probably to ask about unsaved work.");
    if (!result.trashFailures.isEmpty()) {
        // A reason may be a sentence of its own: the line ends in one full stop.
        QStringList reasons;
        // At most three reasons are quoted, while the count below covers all failures: five of
        // them give "5 items stayed put: a; b; c." Each reason is a copy, so trimming its full
        // stops, even several in a row, leaves the result untouched.
        for (QString reason : result.trashFailures.mid(0, 3)) {
            while (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            reasons << reason;
        }
        lines << counted(result.trashFailures.size(), QStringLiteral(" item"), QStringLiteral(" items"))
                + QStringLiteral(" stayed put: ") + reasons.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    if (!result.updatersKeptOn.isEmpty())
        lines << QStringLiteral("The system kept ") + result.updatersKeptOn.join(QStringLiteral(", "))
                + QStringLiteral(" on. It may be managed by your organisation.");
    lines << result.notes;
    // Every item the desktop Trash takes can be put back, so there is no
    // sentence about Put Back here.
    return lines;
}

// ---- the page --------------------------------------------------------------

QWidget* CheckUpResultView::makePicture(const CheckUpResult& result)
{
    // Runs while the base class is being constructed, before m_result and the other members exist,
    // so it may use nothing but its argument. It returns one of two widget types, which the
    // constructor tells apart afterwards.
    if (appsHandled(result)) {
        auto* gauge = new PressureDropGauge(result.memory->pressureBefore, result.memory->pressureAfter);
        gauge->setFixedSize(150, 150);
        return gauge;
    }
    const bool did = result.didAnything();
    auto* symbol = new SymbolView(did ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("info.circle"), 60,
                                  did ? ColorRoles::of(Palette::normal) : ColorRoles::secondary());
    symbol->setFixedHeight(80);
    return symbol;
}

// The headline function keeps its own copy of the result, because it is handed to the base before
// m_result is initialised. It ignores the number it is called with, so the text is the same at
// every call. The blocks appear in the order of the add calls in the body.
CheckUpResultView::CheckUpResultView(const CheckUpResult& result, const std::optional<TrashBinController::Emptied>& emptied,
                                     bool isEmptyingTrash, const std::optional<VolumeCapacity>& volume, bool animated,
                                     QWidget* parent)
    // The headline says what moved from its first frame: a count from
    // 0 KB up would show, beside "Done", amounts that never moved.
    : ResultPage(
        makePicture(result), animated, [result](double) { return headline(result); }, counts(result), parent)
    , m_result(result)
    , m_emptied(emptied)
    , m_isEmptyingTrash(isEmptyingTrash)
    , m_volume(volume)
{
    // A picture is either a gauge or a symbol, so the cast that doesn't fit gives null.
    m_gauge = qobject_cast<PressureDropGauge*>(picture());
    m_symbol = qobject_cast<SymbolView*>(picture());
    explanationLabel()->setText(explanation(result, emptied));
    explanationLabel()->setWrapping(true);
    addFigures();
    addApps();
    addProblems();
    addTrashStep();
}

// The figures: what moved to the Trash, memory before and after, the updaters turned off.
void CheckUpResultView::addFigures()
{
    const CheckUpResult& result = m_result;
    if (!result.didAnything())
        return;
    m_figures = new ResultFigures;
    if (result.movedCount >= 1)
        m_figures->addValue(QStringLiteral("Moved to the Trash"),
                            counted(result.movedCount, QStringLiteral(" item"), QStringLiteral(" items")) + QStringLiteral(", ")
                                + disk(result.movedBytes));
    // Before and after are shown only when apps were handled; this check is also what makes
    // reading result.memory valid.
    if (appsHandled(result)) {
        m_figures->addChange(QStringLiteral("Memory in use"), memory(result.memory->usedBytesBefore),
                             memory(result.memory->usedBytesAfter));
        m_figures->addChange(QStringLiteral("Memory pressure"), percent(result.memory->pressureBefore),
                             percent(result.memory->pressureAfter));
    }
    if (!result.updatersTurnedOff.isEmpty())
        m_figures->addValue(QStringLiteral("Updaters turned off"), QString::number(result.updatersTurnedOff.size()),
                            QStringLiteral("Turn them back on in Apps, under Starts with your computer."));
    m_figuresCard = card(m_figures, 4, 14);
    addBlock(m_figuresCard);
}

// The applications quit or left open.
void CheckUpResultView::addApps()
{
    // Apps left open are enough for the list to appear, even if none was closed.
    if (m_result.closedApps.isEmpty() && m_result.leftOpen.isEmpty())
        return;
    m_apps = new QuitAppsList(m_result.closedApps, m_result.leftOpen);
    // The request is passed on as it came. The list is marked only when markReopened is called.
    connect(m_apps, &QuitAppsList::reopenRequested, this, &CheckUpResultView::reopenRequested);
    addBlock(m_apps);
}

// What was left undone.
void CheckUpResultView::addProblems()
{
    const QStringList lines = problems(m_result);
    if (lines.isEmpty())
        return;
    auto* list = new QWidget;
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    v->setSpacing(Spacing::s);
    for (const QString& line : lines) {
        auto* h = new QHBoxLayout;
        h->setSpacing(Spacing::s);
        // Aligned to the top, so that the symbol stays beside the first line when the text wraps.
        h->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle"), 12, ColorRoles::of(Palette::warning), list), 0,
                     Qt::AlignTop);
        auto* text = new TextLabel(line, Fonts::system(TextStyle::callout), ColorRoles::primary(), list);
        text->setWrapping(true);
        h->addWidget(text, 1);
        v->addLayout(h);
    }
    m_problems = card(list, 12, 14);
    addBlock(m_problems);
}

// The last step: emptying the Trash.
void CheckUpResultView::addTrashStep()
{
    // Without a moved item there is no Trash step at all, and setTrash relies on m_trashStep being
    // null then.
    if (m_result.movedCount < 1)
        return;
    m_trashContent = new QWidget;
    m_trashRow = new QHBoxLayout(m_trashContent);
    m_trashRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_trashRow->setSpacing(Spacing::l);
    // The card has to exist before the step is filled, because fillTrashStep sets the accessible
    // name on it.
    m_trashStep = card(m_trashContent, 12, 14);
    fillTrashStep();
    addBlock(m_trashStep);
}

CheckUpResultView::~CheckUpResultView() = default;

// Rebuilds the row for one of three states: emptied, being emptied, or waiting for the user. It
// reads m_emptied and m_isEmptyingTrash, so these must be up to date before the call; m_emptied
// takes precedence over the other.
void CheckUpResultView::fillTrashStep()
{
    // What the step showed goes at once (the button may be the sender of
    // the call under way, so the objects go a moment later).
    const auto drop = [](QWidget* w) {
        w->hide();
        w->deleteLater();
    };
    // Deleting a layout doesn't delete the widgets placed in it, as they are children of
    // m_trashContent, so they are dropped one by one. The loops go three levels deep, which
    // matches what is built below: the gained bar sits in bar, inside text, inside the row. A
    // deeper nesting would need a further level here, or its widgets would stay behind.
    while (QLayoutItem* item = m_trashRow->takeAt(0)) {
        if (QWidget* w = item->widget())
            drop(w);
        else if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget())
                    drop(w);
                else if (QLayout* deeper = inner->layout())
                    while (QLayoutItem* innermost = deeper->takeAt(0)) {
                        if (QWidget* w = innermost->widget())
                            drop(w);
                        delete innermost;
                    }
                delete inner;
            }
        }
        delete item;
    }
    // The old button lives on until its delayed deletion, so the pointer is cleared by hand and
    // doesn't go on naming a hidden button.
    m_emptyButton.clear();
    if (m_emptied) {
        m_trashRow->addWidget(
            new SymbolView(QStringLiteral("internaldrive.fill"), 20, ColorRoles::of(Palette::normal), m_trashContent), 0,
            Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(Spacing::xs);
        const uint64_t gained = m_emptied->gainedBytes;
        const uint64_t others = m_emptied->otherDisksGainedBytes;
        QString spoken;
        if (gained > 0) {
            const QString title = QStringLiteral("Your disk gained ") + disk(gained)
                + (others > 0 ? TrashBinController::onOtherDisks(others) : QString());
            text->addWidget(new TextLabel(title, Fonts::withTabularDigits(Fonts::system(TextStyle::headline, QFont::DemiBold)),
                                          ColorRoles::primary(), m_trashContent));
            auto* bar = new QHBoxLayout;
            bar->setSpacing(Spacing::m);
            // Only the bar needs the size of the volume. If that is unknown the bar is left out,
            // and the free space before and after is still given as text.
            if (m_volume) {
                auto* gainedBar = MeterBar::gained(m_volume->totalBytes, m_emptied->freeBefore, m_emptied->freeAfter,
                                                   MeterBar::levelStyle(), m_trashContent);
                gainedBar->setFixedSize(150, 8);
                bar->addWidget(gainedBar, 0, Qt::AlignVCenter);
            }
            const QString free = disk(m_emptied->freeBefore) + QStringLiteral(" → ") + disk(m_emptied->freeAfter)
                + QStringLiteral(" free");
            bar->addWidget(new TextLabel(free, Fonts::withTabularDigits(Fonts::system(TextStyle::callout)),
                                         ColorRoles::secondary(), m_trashContent));
            bar->addStretch(1);
            text->addLayout(bar);
            spoken = title + QStringLiteral(". ") + free;
        } else {
            // Only the other disks gained: they are told in place of this
            // one, and this one's note stays only if anything went from it.
            const QString title = others > 0 ? TrashBinController::otherDisksGained(others) : QStringLiteral("Emptied the Trash");
            text->addWidget(new TextLabel(title, Fonts::withTabularDigits(Fonts::system(TextStyle::headline, QFont::DemiBold)),
                                          ColorRoles::primary(), m_trashContent));
            spoken = title + QStringLiteral(".");
            // With no gain on either side the title is "Emptied the Trash" and the note follows.
            // If only other disks gained and homeRemovedAny is false, the title stands alone.
            if (others == 0 || m_emptied->homeRemovedAny) {
                const QString slow = QStringLiteral("The system may take a moment to show the space as free.");
                auto* note = new TextLabel(slow, Fonts::system(TextStyle::callout), ColorRoles::secondary(), m_trashContent);
                note->setWrapping(true);
                text->addWidget(note);
                spoken += QLatin1Char(' ') + slow;
            }
        }
        m_trashRow->addLayout(text, 1);
        // The card speaks the same sentences it shows, gathered in spoken along the way.
        m_trashStep->setAccessibleName(spoken);
        return;
    }
    m_trashRow->addWidget(new SymbolView(QStringLiteral("trash"), 18, ColorRoles::secondary(), m_trashContent), 0,
                          Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(Spacing::xxxs);
    text->addWidget(new TextLabel(QStringLiteral("One step left: empty the Trash"),
                                  Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary(), m_trashContent));
    auto* detail = new TextLabel(QStringLiteral("That frees the space. Anything else in the Trash is deleted too."),
                                 Fonts::system(TextStyle::callout), ColorRoles::secondary(), m_trashContent);
    detail->setWrapping(true);
    text->addWidget(detail);
    m_trashRow->addLayout(text, 1);
    m_trashRow->addSpacing(Spacing::s);
    // While the Trash is being emptied the spinner takes the button's place, so no second request
    // can start from here and m_emptyButton stays null.
    if (m_isEmptyingTrash) {
        m_trashRow->addWidget(new ActivitySpinner(16, m_trashContent), 0, Qt::AlignVCenter);
    } else {
        auto* button = new StandardButton(QStringLiteral("Empty Trash"), StandardButton::ControlSize::regular, m_trashContent);
        button->setAccessibleDescription(QStringLiteral("Asks before permanently deleting what’s in the Trash"));
        // A click only emits the request. The row keeps its button until setTrash brings a new
        // state.
        connect(button, &QAbstractButton::clicked, this, &CheckUpResultView::emptyTrashRequested);
        m_emptyButton = button;
        m_trashRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Clears the sentence a previous emptied state may have left on the card, which would
    // otherwise still be read out.
    m_trashStep->setAccessibleName(QString());
}

void CheckUpResultView::setTrash(const std::optional<TrashBinController::Emptied>& emptied, bool isEmptyingTrash)
{
    // Repeated values end here, so the row isn't torn down and its button replaced for nothing.
    if (emptied == m_emptied && isEmptyingTrash == m_isEmptyingTrash)
        return;
    // Both values are stored first, since fillTrashStep reads the members. The explanation is
    // renewed as well, because it says whether the space is back yet.
    m_emptied = emptied;
    m_isEmptyingTrash = isEmptyingTrash;
    explanationLabel()->setText(explanation(m_result, m_emptied));
    if (m_trashStep)
        fillTrashStep();
}

void CheckUpResultView::markReopened(const QString& bundleURL)
{
    // There is no list when no app was closed or left open, and the call then does nothing.
    if (m_apps)
        m_apps->markReopened(bundleURL);
}

QStringList CheckUpResultView::figureLines() const
{
    // Without a figures block, as when the check-up did nothing, the list is empty.
    return m_figures ? m_figures->lines() : QStringList();
}

} // namespace sprylo
