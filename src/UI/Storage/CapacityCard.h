#pragma once

#include "Storage/Cleanup/AppOwnerIndex.h"
#include "Storage/Controllers/StorageEngine.h"
#include "UI/Storage/DiskCategoryDetail.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;

namespace sprylo {

class StandardButton;
class MeterBar;
class DiskMapPanel;
class MeasuringBar;
class TextLabel;

// The first card of the Clean up tab: how much of the startup disk is free,
// coloured by the disk-space rule, how much the system needs and how far
// below it the disk is, the clear-safely button, what fills the disk (the
// measuring bar while it is measured, the disk map once it has been, else a
// plain bar of used and clearable space with the needed-free line), and the
// Trash with its size and buttons.
// It computes texts and colours only; its buttons tell the page.
class CapacityCard : public QWidget {
    Q_OBJECT
public:
    struct ClearSafely {
        enum class Kind { clear, review };
        Kind kind = Kind::clear;
        uint64_t bytes = 0;
        bool isEnabled = true;
        bool operator==(const ClearSafely&) const = default;
        // "Clear 2.1 GB" or "Review 840 MB".
        QString title() const;
    };

    struct Inputs {
        VolumeCapacity volume;
        uint64_t clearableBytes = 0;
        std::optional<ClearSafely> clearSafely;
        std::optional<uint64_t> trashBytes; // what emptying the home Trash frees
        int trashItems = 0;
        uint64_t otherTrashBytes = 0; // the Trash folders of the other disks, together
        int otherTrashItems = 0;
        QStringList trashHiddenNames;
        bool hasMeasuredTrash = false;
        std::optional<TrashBinController::Emptying> trashEmptying;
        std::optional<DiskBreakdown> breakdown;
        bool isMeasuring = false;
        std::optional<BreakdownController::Progress> progress;
        bool operator==(const Inputs&) const = default;
        // A Trash that "Empty Trash" reaches holds something, or the home
        // Trash's size is unknown.
        bool trashHoldsSomething() const;
    };

    // `now` dates "Updated 17 minutes ago", which moves on while the card is on screen.
    // `appOwners`: the installed applications the disk map's folders are traced to; absent: none.
    CapacityCard(const Inputs& inputs, std::function<QDateTime()> now, std::function<AppOwnerIndex()> appOwners = {},
                 QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    enum class FreeState { fine, low, critical };
    static FreeState freeState(const VolumeCapacity& volume);
    // Where the needed-free line stands on the bar: 1 − needed ÷ total, kept
    // within the bar (a disk smaller than what the system needs puts it at
    // the leading edge); 1 for a disk of no size.
    static double markerFraction(uint64_t totalBytes);
    static QString headroomInfo(uint64_t totalBytes);
    static std::optional<QString> shortfallLine(const VolumeCapacity& volume);
    static QString trashDetail(const Inputs& inputs);
    static std::optional<QString> hiddenNamesLine(const QStringList& names);
    // The plain bar's two parts: used space less what clears safely, then the clearable part.
    static QList<uint64_t> plainBarBytes(const VolumeCapacity& volume, uint64_t clearableBytes);

    // What is shown, for tests and previews (null where absent).
    TextLabel* freeLabel() const { return m_free; }
    TextLabel* shortfallLabel() const { return m_shortfall; }
    TextLabel* freshnessLabel() const { return m_freshness; }
    QAbstractButton* clearSafelyButton() const { return m_clearSafely; }
    MeterBar* plainBar() const { return m_plainBar; }
    TextLabel* measuringNote() const { return m_measuringNote; }
    MeasuringBar* measuringBar() const { return m_measuringBar; }
    DiskMapPanel* diskMap() const { return m_diskMap; }
    QWidget* trashRow() const { return m_trashRow; }
    TextLabel* trashTitle() const { return m_trashTitle; }
    TextLabel* trashDetailLabel() const { return m_trashDetail; }
    TextLabel* hiddenNamesLabel() const { return m_hiddenNames; }
    StandardButton* showTrashButton() const { return m_showTrash; }
    StandardButton* emptyTrashButton() const { return m_emptyTrash; }

Q_SIGNALS:
    void clearSafelyRequested();
    void emptyTrashRequested();
    void categoryActionRequested(DiskCategoryAction action);

private:
    // What the card is made of: inputs of one shape are shown by the same
    // widgets, their texts and figures changed in place.
    struct Shape {
        enum class Body { measuring, diskMap, plain };
        Body body = Body::plain;
        bool measuringNote = false;
        std::optional<ClearSafely::Kind> clearSafely;
        FreeState state = FreeState::fine;
        uint64_t totalBytes = 0;
        bool shortfall = false;
        bool trash = false;
        std::optional<TrashBinController::Emptying::Kind> emptying;
        bool hiddenNames = false;
        bool trashSizeKnown = false;
        bool operator==(const Shape&) const = default;
    };
    static Shape shapeOf(const Inputs& inputs);
    void rebuild();
    // Shows the inputs with the widgets standing, which are of their shape.
    void refill();
    QString plainBarName() const;
    QString freshnessText() const;
    QWidget* buildHeader();
    QWidget* buildTrashRow();

    Inputs m_inputs;
    TextLabel* m_free = nullptr;
    TextLabel* m_shortfall = nullptr;
    TextLabel* m_freshness = nullptr;
    std::function<QDateTime()> m_now;
    std::function<AppOwnerIndex()> m_appOwners;
    QAbstractButton* m_clearSafely = nullptr;
    MeterBar* m_plainBar = nullptr;
    TextLabel* m_measuringNote = nullptr;
    MeasuringBar* m_measuringBar = nullptr;
    DiskMapPanel* m_diskMap = nullptr;
    QWidget* m_trashRow = nullptr;
    TextLabel* m_trashTitle = nullptr;
    TextLabel* m_trashDetail = nullptr;
    TextLabel* m_hiddenNames = nullptr;
    StandardButton* m_showTrash = nullptr;
    StandardButton* m_emptyTrash = nullptr;
    QWidget* m_body = nullptr;
};

} // namespace sprylo
