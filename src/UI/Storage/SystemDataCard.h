#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"

#include <QList>
#include <QWidget>

namespace sprylo {

class ExplainedRow;
class StandardButton;

// The parts of the disk the system keeps for itself, each a row that unfolds
// into what it is, and a note with a way to quit apps when swap takes a lot.
class SystemDataCard : public QWidget {
    Q_OBJECT
public:
    explicit SystemDataCard(const DiskBreakdown& breakdown, QWidget* parent = nullptr);

    const QList<ExplainedRow*>& rows() const { return m_rows; }
    // The swap note, or null when swap is small.
    QWidget* swapNote() const { return m_swapNote; }
    StandardButton* quitAppsButton() const { return m_quitApps; }

    static constexpr uint64_t swapNoteBytes = 1'000'000'000;

Q_SIGNALS:
    void spryloNowRequested();

private:
    QList<ExplainedRow*> m_rows;
    QWidget* m_swapNote = nullptr;
    StandardButton* m_quitApps = nullptr;
};

} // namespace sprylo
