#pragma once

#include "Diagnostics/LoginItemsReader.h"
#include "Platform/AutostartEntries.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

#include <optional>

namespace sprylo {

class DiagnosticsEngine;
class TextLabel;

// The card of the applications that open when the user logs in (the XDG
// autostart entries for this desktop). Reading them asks no permission, so
// the card reads each time it comes on screen, through the diagnostics engine
// (which changes the same entries), off the main thread. Each
// entry is a chip with a switch; the card changes nothing itself but tells
// its owner through turnOffRequested and turnOnRequested, and reads again
// when asked (after the change, on Rescan). A switch that has the keyboard
// keeps it when the chips are built anew.
class LoginItemsCard : public QWidget {
    Q_OBJECT
public:
    enum class State { read, failed, notRead, reading };

    explicit LoginItemsCard(DiagnosticsEngine& diagnostics, QWidget* parent = nullptr);

    State state() const { return m_state; }
    const QList<AutostartEntry>& entries() const { return m_entries; }
    const std::optional<LoginItemsReader::Failure>& failure() const { return m_failure; }

    // Reads the entries again: state reading, then read or failed; a list
    // already shown stays until the new one is in.
    void read();

    TextLabel* summaryLabel() const { return m_summary; }
    // The chips shown, in order (empty unless read).
    QList<QWidget*> chips() const;
    // The switch of the chip at a position.
    QAbstractButton* chipSwitch(qsizetype position) const;

    static QString summary(State state, const QList<AutostartEntry>& entries,
                           const std::optional<LoginItemsReader::Failure>& failure);

    // Blocks until a read under way has been shown (tests).

Q_SIGNALS:
    void turnOffRequested(const sprylo::AutostartEntry& entry);
    void turnOnRequested(const sprylo::AutostartEntry& entry);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void present(State state);

    DiagnosticsEngine& m_diagnostics;
    quint64 m_reads = 0; // the read under way, whose answer is shown; older ones are dropped
    State m_state = State::notRead;
    QList<AutostartEntry> m_entries;
    std::optional<LoginItemsReader::Failure> m_failure;
    TextLabel* m_summary;
    class ChipGrid* m_grid;
};

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::AutostartEntry)
