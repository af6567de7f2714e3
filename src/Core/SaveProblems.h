#pragma once

#include "Platform/AtomicFile.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// What the program could not save for want of room, in words for its window.
// A full disk is otherwise said only on standard error, where a desktop user
// never looks. The sentence names every kind of file that failed since the
// user last dismissed it ("its history and its settings"). A file is told
// once until a write of it succeeds again — but a file whose every write is
// a change the user made (the settings) is told at each failure, so that a
// change that was not kept is never silent.
//
// The program's file writers report every write, from any thread; the
// sentence is published on the main thread.
class SaveProblems : public QObject {
    Q_OBJECT
public:
    static SaveProblems& shared();

    enum class Telling { once, everyFailure };

    // After each write of `path`; `what` names the file for the user ("its history").
    void noteWrite(const QString& path, const AtomicFile::Result& result, const QString& what, Telling telling = Telling::once);

    // "Sprylo couldn’t save its history and its settings: the disk is full", or none.
    const std::optional<QString>& message() const { return m_message; }
    void dismiss();

    // The sentence for failed writes of `what` (one or more kinds of file),
    // or none when the failure is not for want of room.
    static std::optional<QString> sentence(const AtomicFile::Result& result, const QStringList& what);

Q_SIGNALS:
    void messageChanged();

protected:
    void customEvent(QEvent* event) override;

private:
    explicit SaveProblems(QObject* parent = nullptr);
    void take(const QString& path, const AtomicFile::Result& result, const QString& what, Telling telling);

    QSet<QString> m_told;
    QStringList m_kinds; // what the shown sentence names, in the order it failed
    std::optional<QString> m_message;
};

} // namespace sprylo
