#pragma once

#include "Platform/AtomicFile.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace sprylo {

// What the program could not save for want of room, in words for its window.
// A full disk is otherwise said only on standard error, where a desktop user
// never looks. Each file is told once, until a write of it succeeds again;
// the window shows the latest sentence until the user dismisses it.
//
// The program's file writers report every write, from any thread; the
// sentence is published on the main thread.
class SaveProblems : public QObject {
    Q_OBJECT
public:
    static SaveProblems& shared();

    // After each write of `path`; `what` names the file for the user ("its history").
    void noteWrite(const QString& path, const AtomicFile::Result& result, const QString& what);

    // "Sprylo couldn’t save its history: the disk is full", or none.
    const std::optional<QString>& message() const { return m_message; }
    void dismiss();

    // The sentence for a failed write, or none when the failure is not for want of room.
    static std::optional<QString> sentence(const AtomicFile::Result& result, const QString& what);

Q_SIGNALS:
    void messageChanged();

private:
    explicit SaveProblems(QObject* parent = nullptr);
    void take(const QString& path, const std::optional<QString>& sentence);

    QSet<QString> m_told;
    std::optional<QString> m_message;
};

} // namespace sprylo
