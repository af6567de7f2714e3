/*
 * Draws the free-space card from one Inputs value and sends clicks back as signals, except "Show",
 * which opens the Trash directly. setInputs compares a Shape of the old and new inputs: equal
 * shapes go to refill, which changes texts and figures in place, and different ones go to rebuild,
 * which deletes the body and makes it again. The member pointers are shared by both paths: rebuild
 * clears them, the build methods set those the shape calls for, and refill reads null as "not on
 * the card". The static text and figure helpers serve both paths, so a card refilled and one
 * rebuilt read alike.
 */
#include "UI/Storage/CapacityCard.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "Core/RelativeDate.h"
#include "Platform/FileManager.h"
#include "Platform/FileNames.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/RelativeTimeTicker.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DiskMapPanel.h"
#include "UI/Storage/MeasuringBar.h"
#include "UI/Storage/ShowTrash.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

ColorRole stateColor(CapacityCard::FreeState state)
{
    switch (state) {
    case CapacityCard::FreeState::critical: return ColorRoles::of(Palette::critical);
    case CapacityCard::FreeState::low: return ColorRoles::of(Palette::warning);
    case CapacityCard::FreeState::fine: return ColorRoles::primary();
    }
    // The switch has no default, so a compiler can warn when a new state is left out; this return
    // covers a value outside the enum.
    return ColorRoles::primary();
}

// The plain bar's parts: the used space that stays, and what clears safely.
QList<MeterSegment> plainSegments(const QList<uint64_t>& parts)
{
    // Expects exactly the two parts plainBarBytes returns, in its order. The colours are functions
    // of the appearance rather than fixed values, so one segment serves light and dark.
    return {MeterSegment {QStringLiteral("other"), double(parts[0]),
                          [](Appearance a) { return withOpacity(SystemColor::blue(a), 0.75); }},
            MeterSegment {QStringLiteral("clearable"), double(parts[1]), [](Appearance a) { return SystemColor::purple(a); }}};
}

QFont roundedFigure()
{
    // Tabular digits are all equally wide, so the figure does not shift sideways when refill
    // changes it. The style hint only guides Qt's choice of a substitute font.
    QFont font = Fonts::withTabularDigits(Fonts::system(TextStyle::display, QFont::DemiBold));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QString CapacityCard::ClearSafely::title() const
{
    return (kind == Kind::clear ? QStringLiteral("Clear ") : QStringLiteral("Review ")) + ByteFormat::diskBytes(bytes);
}

CapacityCard::CapacityCard(const Inputs& inputs, std::function<QDateTime()> now, std::function<AppOwnerIndex()> appOwners,
                           QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_now(std::move(now))
    , m_appOwners(std::move(appOwners))
{
    // Must exist before rebuild runs, which adds the body through layout().
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    setObjectName(QStringLiteral("capacityCard"));
    // Called directly because setInputs would return at once: m_inputs already holds these inputs.
    // On this first run the widget pointers are still null, so the deletes in rebuild do nothing.
    rebuild();
    // The ticker is a child of the card and stops with it. Both conditions matter: the label
    // exists only when the last rebuild had a breakdown, and freshnessText reads the breakdown
    // without checking it.
    connect(new RelativeTimeTicker(this), &RelativeTimeTicker::refresh, this, [this] {
        if (m_freshness && m_inputs.breakdown)
            m_freshness->setText(freshnessText());
    });
}

// Precondition: m_inputs.breakdown is set, since it is dereferenced unchecked. Callers test it
// first.
QString CapacityCard::freshnessText() const
{
    return QStringLiteral("· Updated ") + RelativeDate::string(m_inputs.breakdown->measuredAt, m_now());
}

void CapacityCard::setInputs(const Inputs& inputs)
{
    if (inputs == m_inputs)
        return;
    // A figure that changed (a move under way changes some every second)
    // is set in the widget that shows it: making the card again would lay
    // out the whole page each time.
    const bool sameShape = shapeOf(inputs) == shapeOf(m_inputs);
    // The shapes have to be compared before this assignment; afterwards both sides would describe
    // the new inputs and rebuild would never run.
    m_inputs = inputs;
    if (sameShape)
        refill();
    else
        rebuild();
}

// Whatever decides which widgets exist, or is set only while they are built, belongs in the shape.
// An input that refill does not show and this method leaves out would stay stale on screen. For
// example, free space going from 60 to 55 GB refills if the state stays the same, but rebuilds if
// it turns from fine to low, as the colour is fixed at building.
CapacityCard::Shape CapacityCard::shapeOf(const Inputs& inputs)
{
    Shape shape;
    // The same precedence as the branches in rebuild: a breakdown wins over progress, and progress
    // over the plain bar. The two must change together.
    shape.body = inputs.breakdown ? Shape::Body::diskMap : inputs.progress ? Shape::Body::measuring : Shape::Body::plain;
    shape.measuringNote = shape.body == Shape::Body::plain && inputs.isMeasuring;
    if (inputs.clearSafely)
        shape.clearSafely = inputs.clearSafely->kind;
    shape.state = freeState(inputs.volume);
    // The "free of" text, the headroom info and the marker on the plain bar are made from the
    // total and not touched by refill, so a new total needs a rebuild.
    shape.totalBytes = inputs.volume.totalBytes;
    shape.shortfall = shortfallLine(inputs.volume).has_value();
    // Must match showsTrash in rebuild, or refill would meet a Trash row that should be gone, or
    // miss one that should be there.
    shape.trash = inputs.trashHoldsSomething() || inputs.trashEmptying.has_value();
    if (inputs.trashEmptying)
        shape.emptying = inputs.trashEmptying->kind;
    // hiddenNamesLine gives no line only for an empty list, so this agrees with when buildTrashRow
    // makes the label.
    shape.hiddenNames = !inputs.trashEmptying && !inputs.trashHiddenNames.isEmpty();
    // The tooltip about the unseen size is set only at building, so a size becoming known or
    // unknown has to rebuild the row.
    shape.trashSizeKnown = inputs.trashBytes.has_value();
    return shape;
}

// Runs after m_inputs has been replaced by inputs of the same shape. The null checks pick out the
// widgets this shape has; the Trash icon and title need no update, because the emptying kind is
// part of the shape.
void CapacityCard::refill()
{
    const VolumeCapacity& volume = m_inputs.volume;
    m_free->setText(ByteFormat::diskBytes(volume.availableBytes));
    if (m_freshness)
        m_freshness->setText(freshnessText());
    if (m_clearSafely && m_inputs.clearSafely) {
        m_clearSafely->setText(m_inputs.clearSafely->title());
        m_clearSafely->setEnabled(m_inputs.clearSafely->isEnabled);
    }
    // The label exists only when there is a shortfall, and an equal shape means there still is
    // one, so the empty string is just a fallback.
    if (m_shortfall)
        m_shortfall->setText(shortfallLine(volume).value_or(QString()));
    if (m_measuringBar && m_inputs.progress)
        m_measuringBar->setProgress(*m_inputs.progress, volume.totalBytes);
    if (m_diskMap && m_inputs.breakdown)
        m_diskMap->setBreakdown(*m_inputs.breakdown);
    if (m_plainBar) {
        const QList<uint64_t> parts = plainBarBytes(volume, m_inputs.clearableBytes);
        m_plainBar->setSegments(plainSegments(parts), double(volume.totalBytes));
        m_plainBar->setAccessibleName(plainBarName());
    }
    if (m_trashRow) {
        m_trashDetail->setText(trashDetail(m_inputs));
        if (m_hiddenNames)
            m_hiddenNames->setText(hiddenNamesLine(m_inputs.trashHiddenNames).value_or(QString()));
        if (m_emptyTrash)
            m_emptyTrash->setEnabled(m_inputs.trashHoldsSomething());
        // Comes after the detail text is set, because the name is put together from the labels'
        // current texts.
        m_trashRow->setAccessibleName(m_trashTitle->text() + QStringLiteral(", ") + m_trashDetail->text());
    }
}

QString CapacityCard::plainBarName() const
{
    const QList<uint64_t> parts = plainBarBytes(m_inputs.volume, m_inputs.clearableBytes);
    return QStringLiteral("Used ") + ByteFormat::diskBytes(parts[0] + parts[1]) + QStringLiteral(", of which ")
        + ByteFormat::diskBytes(parts[1]) + QStringLiteral(" clears safely");
}

CapacityCard::FreeState CapacityCard::freeState(const VolumeCapacity& volume)
{
    // Critical is asked first, so it wins for a volume that meets both rules.
    if (DiskSpaceRule::isCritical(volume))
        return FreeState::critical;
    return DiskSpaceRule::isLow(volume) ? FreeState::low : FreeState::fine;
}

double CapacityCard::markerFraction(uint64_t totalBytes)
{
    if (totalBytes == 0)
        return 1;
    // If the rule asked for 50 of 500, the line would stand at 1 − 0.1 = 0.9. If it asked for 50
    // of 40, the result of −0.25 would be clamped to 0. The zero total is dealt with above, before
    // the division.
    const double needed = static_cast<double>(DiskSpaceRule::neededFreeBytes(totalBytes));
    return std::clamp(1.0 - needed / static_cast<double>(totalBytes), 0.0, 1.0);
}

QString CapacityCard::headroomInfo(uint64_t totalBytes)
{
    return QStringLiteral("Keep about ") + ByteFormat::diskBytes(DiskSpaceRule::neededFreeBytes(totalBytes))
        + QStringLiteral(
               " free so the system and your apps have room to write, shown by the line on the bar. Below it, updates and saves can fail.");
}

std::optional<QString> CapacityCard::shortfallLine(const VolumeCapacity& volume)
{
    const uint64_t needed = DiskSpaceRule::neededFreeBytes(volume.totalBytes);
    // Exactly enough free space gives no line. The test also keeps the unsigned subtraction below
    // from wrapping: with 50 needed and 38 available it yields 12.
    if (volume.availableBytes >= needed)
        return std::nullopt;
    return ByteFormat::diskBytes(needed - volume.availableBytes) + QStringLiteral(" below what the system needs free");
}

bool CapacityCard::Inputs::trashHoldsSomething() const
{
    // trashBytes is optional, and an empty optional differs from any value, so an unknown size
    // counts as holding something. The item counts catch a Trash whose items add up to zero bytes.
    return trashBytes != uint64_t(0) || trashItems > 0 || otherTrashBytes > 0 || otherTrashItems > 0;
}

// Picks the sentence by the first case that fits: emptying or its outcome, not measured yet, size
// unknown, then the figures. The order matters, since trashBytes is dereferenced only after the
// unknown case has returned.
QString CapacityCard::trashDetail(const Inputs& inputs)
{
    if (const auto& emptying = inputs.trashEmptying) {
        if (emptying->kind == TrashBinController::Emptying::Kind::emptying)
            return QStringLiteral("Sprylo is deleting it. This can take a moment.");
        // The other disks' Trash folders were emptied too: what they gained
        // follows this disk's, or stands alone when this one had nothing to give.
        const uint64_t others = emptying->otherDisksGainedBytes;
        const QString slow = QStringLiteral("The system may take a moment to show the space as free");
        // With 3 GB gained here, the sentence starts with that figure and adds the other disks'
        // gain if there is one. With nothing gained here, the other disks' sentence stands alone,
        // followed by the remark about the delay only if something was removed from the home
        // Trash.
        if (emptying->gainedBytes > 0)
            return QStringLiteral("The disk gained ") + ByteFormat::diskBytes(emptying->gainedBytes)
                + (others > 0 ? TrashBinController::onOtherDisks(others) : QString());
        if (others > 0)
            return TrashBinController::otherDisksGained(others)
                + (emptying->homeRemovedAny ? QStringLiteral(". ") + slow : QString());
        return slow;
    }
    // Tested before trashBytes, so that a measurement still to come reads "Calculating…" and not
    // "Size unknown".
    if (!inputs.hasMeasuredTrash)
        return QStringLiteral("Calculating…");
    // Items count as well as bytes, so zero-byte items on another disk still get it mentioned.
    const bool others = inputs.otherTrashItems > 0 || inputs.otherTrashBytes > 0;
    const QString onOthers = ByteFormat::diskBytes(inputs.otherTrashBytes) + QStringLiteral(" on other disks");
    if (!inputs.trashBytes)
        return others ? QStringLiteral("Size unknown on this disk, ") + onOthers : QStringLiteral("Size unknown");
    const QString stillUsing = QStringLiteral(", still using space until emptied");
    if (!others)
        return ByteFormat::diskBytes(*inputs.trashBytes) + stillUsing;
    // What the other disks' Trash holds is on them, not on this disk: told apart.
    if (*inputs.trashBytes == 0 && inputs.trashItems == 0)
        return onOthers + stillUsing;
    return ByteFormat::diskBytes(*inputs.trashBytes) + QStringLiteral(" on this disk, ") + onOthers + stillUsing;
}

// Names at most two. For ".a", ".b" and ".c" it gives "Includes .a, .b and more, hidden in your
// file manager"; with two names "and more" is left out. The same text is used at building and in
// refill.
std::optional<QString> CapacityCard::hiddenNamesLine(const QStringList& names)
{
    if (names.isEmpty())
        return std::nullopt;
    // A name is shown, never obeyed: a line feed or a direction mark in one
    // must not break the sentence or turn the rest of it round.
    QStringList shown;
    // mid copes with a list shorter than two, so a single name needs no case of its own.
    for (const QString& name : names.mid(0, 2))
        shown << FileNames::visible(name);
    return QStringLiteral("Includes ") + shown.join(QStringLiteral(", "))
        + (names.size() > 2 ? QStringLiteral(" and more") : QString()) + QStringLiteral(", hidden in your file manager");
}

QList<uint64_t> CapacityCard::plainBarBytes(const VolumeCapacity& volume, uint64_t clearableBytes)
{
    // Free space at or above the total counts as nothing used; subtracting would wrap the unsigned
    // value to a huge one. With 500 in total, 200 available and 40 clearable, 300 is used and the
    // parts are 260 and 40.
    const uint64_t used = volume.availableBytes >= volume.totalBytes ? 0 : volume.totalBytes - volume.availableBytes;
    // The same guard for the second subtraction: a clearable figure above the used space leaves 0
    // for the rest.
    const uint64_t other = clearableBytes > used ? 0 : used - clearableBytes;
    return {other, clearableBytes};
}

// Works in a fixed order: detach the widgets worth keeping, delete the old body, clear the
// pointers, then build from m_inputs. Detaching after the delete would be too late, as a Qt parent
// deletes its children.
void CapacityCard::rebuild()
{
    // The measuring bar lives on while progress keeps coming, so its new segments animate in.
    MeasuringBar* keptMeasuring = m_inputs.progress && !m_inputs.breakdown ? m_measuringBar : nullptr;
    // Taken out of the old body so it survives the delete below. It has no parent until it is
    // added to the new column, which happens because the same condition picks the measuring
    // branch.
    if (keptMeasuring)
        keptMeasuring->setParent(nullptr);
    // So does the disk map, which keeps the category the user picked.
    DiskMapPanel* keptMap = m_inputs.breakdown ? m_diskMap : nullptr;
    // A map that is not kept is deleted here, ahead of the body; a deleted child leaves its
    // parent, so the body does not delete it a second time.
    if (keptMap)
        keptMap->setParent(nullptr);
    else
        delete m_diskMap;
    m_diskMap = nullptr;
    // Takes the remaining child widgets with it, including a measuring bar that was not kept, and
    // removes the body from the card's layout.
    delete m_body;
    // These now point to deleted widgets. The build methods set only those the new shape has, so
    // one left uncleared here would be used by refill or handed out by an accessor.
    m_free = m_shortfall = m_freshness = m_measuringNote = m_trashTitle = m_trashDetail = m_hiddenNames = nullptr;
    m_clearSafely = nullptr;
    m_plainBar = nullptr;
    m_measuringBar = nullptr;
    m_trashRow = nullptr;
    m_showTrash = m_emptyTrash = nullptr;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xl);
    column->addWidget(buildHeader());

    const VolumeCapacity& volume = m_inputs.volume;
    if (!m_inputs.breakdown && m_inputs.progress) {
        // A kept bar is given the new progress in place; a new one gets it through its
        // constructor.
        m_measuringBar = keptMeasuring ? keptMeasuring : new MeasuringBar(*m_inputs.progress, volume.totalBytes);
        if (keptMeasuring)
            keptMeasuring->setProgress(*m_inputs.progress, volume.totalBytes);
        column->addWidget(m_measuringBar);
    } else if (m_inputs.breakdown) {
        // Only a new map is connected. A kept one still has its connection, and a second would
        // emit categoryActionRequested twice for one action.
        m_diskMap = keptMap ? keptMap : new DiskMapPanel(*m_inputs.breakdown, m_appOwners);
        if (keptMap)
            keptMap->setBreakdown(*m_inputs.breakdown);
        else
            connect(m_diskMap, &DiskMapPanel::actionRequested, this, &CapacityCard::categoryActionRequested);
        column->addWidget(m_diskMap);
    } else {
        // Until the disk map is drawn, what fills the disk is this plain bar.
        const QList<uint64_t> parts = plainBarBytes(volume, m_inputs.clearableBytes);
        m_plainBar = MeterBar::capacity(plainSegments(parts), double(volume.totalBytes), 12, markerFraction(volume.totalBytes));
        m_plainBar->setAccessibleName(plainBarName());
        column->addWidget(m_plainBar);
        // In this branch there is no progress either, so the note covers the time when measuring
        // is on but has nothing to report.
        if (!m_inputs.breakdown && m_inputs.isMeasuring) {
            auto* note = new QHBoxLayout;
            note->setSpacing(Spacing::s);
            note->addWidget(new ActivitySpinner(11), 0, Qt::AlignVCenter);
            m_measuringNote = new TextLabel(QStringLiteral("Calculating where the space is…"), Fonts::system(TextStyle::footnote),
                                            ColorRoles::secondary());
            note->addWidget(m_measuringNote, 0, Qt::AlignVCenter);
            note->addStretch(1);
            column->addLayout(note);
        }
    }

    // The emptying state alone is enough to show the row, so its outcome can still be read once
    // the Trash holds nothing.
    const bool showsTrash = m_inputs.trashHoldsSomething() || m_inputs.trashEmptying.has_value();
    if (showsTrash) {
        column->addWidget(new Divider(0.5));
        column->addWidget(buildTrashRow());
    }
    m_body = new Card(content, 16, 14);
    layout()->addWidget(m_body);
    // A child added to a parent that is already visible does not show by itself, which is the case
    // on rebuilds after the first.
    m_body->show();
}

// Makes the title line, the figures with the clear-safely button, and the shortfall line. It
// leaves m_freshness, m_clearSafely and m_shortfall null when their input is absent, so rebuild
// must have cleared them before.
QWidget* CapacityCard::buildHeader()
{
    const VolumeCapacity& volume = m_inputs.volume;
    const FreeState state = freeState(volume);
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xxxs);

    auto* top = new QHBoxLayout;
    top->setSpacing(Spacing::s);
    top->addWidget(new SectionLabel(QStringLiteral("System disk")));
    if (m_inputs.breakdown) {
        m_freshness = new TextLabel(freshnessText(), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
        top->addWidget(m_freshness);
    }
    top->addStretch(1);
    column->addLayout(top);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(Spacing::xs);
    m_free = new TextLabel(ByteFormat::diskBytes(volume.availableBytes), roundedFigure(), stateColor(state));
    // Aligned on the baseline, so the large figure and the smaller "free of" text stand on one
    // line of writing.
    figures->addWidget(m_free, 0, Qt::AlignBaseline);
    figures->addWidget(new TextLabel(QStringLiteral("free of ") + ByteFormat::diskBytes(volume.totalBytes),
                                     Fonts::system(TextStyle::body), ColorRoles::secondary()),
                       0, Qt::AlignBaseline);
    figures->addWidget(new InfoButton(headroomInfo(volume.totalBytes), QStringLiteral("free space"), 11.5), 0, Qt::AlignVCenter);
    figures->addStretch(1);
    // The stretch pushes the button to the far edge but can shrink to nothing; this spacing keeps
    // a gap even then.
    figures->addSpacing(Spacing::xxl);
    // The two kinds are different button classes held by one QAbstractButton pointer. Refill can
    // change the text and the enabled state through it but not the class, symbol or tooltip, which
    // is why the kind is part of the shape.
    if (const auto& clear = m_inputs.clearSafely) {
        if (clear->kind == ClearSafely::Kind::clear) {
            auto* button = new PrimaryButton(clear->title(), nullptr, PrimaryButton::ControlSize::regular);
            button->setSymbolName(QStringLiteral("trash"));
            button->setToolTip(QStringLiteral("Caches that come back without a download. You review them before anything moves."));
            m_clearSafely = button;
        } else {
            auto* button = new StandardButton(clear->title(), StandardButton::ControlSize::regular);
            button->setSymbolName(QStringLiteral("list.bullet"));
            button->setToolTip(QStringLiteral("Caches that download again when needed. None are ticked for you."));
            m_clearSafely = button;
        }
        m_clearSafely->setEnabled(clear->isEnabled);
        m_clearSafely->setAccessibleDescription(QStringLiteral("Lists what would move to the Trash before anything does"));
        connect(m_clearSafely, &QAbstractButton::clicked, this, &CapacityCard::clearSafelyRequested);
        figures->addWidget(m_clearSafely, 0, Qt::AlignVCenter);
    }
    column->addLayout(figures);

    if (const auto line = shortfallLine(volume)) {
        m_shortfall = new TextLabel(*line, Fonts::system(TextStyle::callout, QFont::Medium), stateColor(state));
        column->addWidget(m_shortfall);
    }
    return header;
}

// Builds one of three rows: idle with its buttons, emptying with a spinner, or emptied with a
// checkmark. m_showTrash, m_emptyTrash and m_hiddenNames are set in the idle row only.
QWidget* CapacityCard::buildTrashRow()
{
    const auto& emptying = m_inputs.trashEmptying;
    m_trashRow = new QWidget;
    auto* row = new QHBoxLayout(m_trashRow);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::m);

    QWidget* icon = nullptr;
    if (!emptying) {
        icon = new SymbolView(QStringLiteral("trash"), 14, ColorRoles::secondary());
    } else if (emptying->kind == TrashBinController::Emptying::Kind::emptying) {
        icon = new ActivitySpinner(13);
    } else {
        icon = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, ColorRoles::of(Palette::normal));
    }
    auto* iconFrame = new QWidget;
    // A fixed width for the three icons, which are made at sizes 13 and 14, so the texts beside
    // them do not move when the state changes.
    iconFrame->setFixedWidth(18);
    auto* iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    iconLayout->addWidget(icon, 0, Qt::AlignCenter);
    row->addWidget(iconFrame, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::hairline);
    const QString title = !emptying                                      ? QStringLiteral("Trash")
        : emptying->kind == TrashBinController::Emptying::Kind::emptying ? QStringLiteral("Emptying the Trash…")
                                                                         : QStringLiteral("Trash emptied");
    m_trashTitle = new TextLabel(title, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary());
    texts->addWidget(m_trashTitle);
    m_trashDetail = new TextLabel(trashDetail(m_inputs), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    m_trashDetail->setWrapping(true);
    // Depends on the size being absent, so it is also set while the detail still says
    // "Calculating…"; the rebuild that follows a known size drops it.
    if (!emptying && !m_inputs.trashBytes)
        m_trashDetail->setToolTip(
            QStringLiteral("Sprylo can’t see the Trash’s size without your home folder. Space is only freed once it’s emptied."));
    texts->addWidget(m_trashDetail);
    if (!emptying) {
        if (const auto hidden = hiddenNamesLine(m_inputs.trashHiddenNames)) {
            auto* line = new QHBoxLayout;
            line->setSpacing(Spacing::xxs);
            m_hiddenNames = new TextLabel(*hidden, Fonts::system(TextStyle::footnote), ColorRoles::of(Palette::warning));
            line->addWidget(m_hiddenNames);
            line->addWidget(new InfoButton(QStringLiteral("Names that start with a dot are hidden by the system, in the Trash too, "
                                                          "so your file manager can look empty. In the Trash, press Ctrl+H to "
                                                          "see them and put them back."),
                                           QStringLiteral("hidden items"), 10),
                            0, Qt::AlignVCenter);
            line->addStretch(1);
            texts->addLayout(line);
        }
    }
    // The texts take the spare width, which keeps the buttons at the far edge and gives the
    // wrapping detail room.
    row->addLayout(texts, 1);

    // No buttons while emptying runs or its outcome is shown, so a second emptying cannot be asked
    // for from this row in the meantime.
    if (!emptying) {
        m_showTrash = new StandardButton(QStringLiteral("Show"), StandardButton::ControlSize::small);
        // Handled here without a signal to the page. Passing the card as context ends the
        // connection with it.
        connect(m_showTrash, &QAbstractButton::clicked, this, [] { ShowTrash::run(); });
        row->addWidget(m_showTrash, 0, Qt::AlignVCenter);
        m_emptyTrash = new StandardButton(QStringLiteral("Empty Trash"), StandardButton::ControlSize::small);
        m_emptyTrash->setEnabled(m_inputs.trashHoldsSomething());
        connect(m_emptyTrash, &QAbstractButton::clicked, this, &CapacityCard::emptyTrashRequested);
        row->addWidget(m_emptyTrash, 0, Qt::AlignVCenter);
    }
    // Joins title and detail so a screen reader gets the row as one phrase. Refill builds it the
    // same way; change both together.
    m_trashRow->setAccessibleName(m_trashTitle->text() + QStringLiteral(", ") + m_trashDetail->text());
    return m_trashRow;
}

} // namespace sprylo
