#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace sprylo {

// Where results pass back to an object's thread through Qt's posted events,
// the locks that order them lie inside Qt. Debian's Qt is not built with
// ThreadSanitizer, which then cannot see them and takes every hand-off for a
// race. The hand-offs here show it the order those locks give, and no more:
// each orders what its sender did before it with what its receiver does
// after it, and nothing else. A thread that goes on writing after it posted
// stays unordered, so a race with it is still reported. (Work reaches a pool
// through Core/WorkPool, whose own lock the checker sees.) Outside a
// ThreadSanitizer build the marks are nothing.
//
// The mark is kept on the event that carries the call. Qt hands the
// receiving thread that object's address, so the receiver reaches the mark
// before it reads anything the sender wrote (a mark found through the
// call's own captures would be read before it was reached, and the
// carrier's memory counts as written by the thread that made it).
// Everything the sender writes is written before the posting call, which is
// Qt's own code and writes nothing ThreadSanitizer watches; the mark is made
// just before that call.
namespace HandOff {

#if defined(__SANITIZE_THREAD__)
inline void sent(const void* carrier)
{
    __tsan_release(const_cast<void*>(carrier));
}

inline void received(const void* carrier)
{
    __tsan_acquire(const_cast<void*>(carrier));
}
#else
inline void sent(const void*)
{
}

inline void received(const void*)
{
}
#endif

// A call on its way to an object's thread, as a posted event. The receiving
// object hands its custom events to `deliver()`.
class Call : public QEvent {
public:
    // Registered once. Whichever thread first asks orders its past before
    // every later asker (through the guard of the static), which would hide
    // races from the checker: the receiver asks first, on its own thread, when
    // it is made (BackgroundWork's constructor does).
    static QEvent::Type eventType()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    Call()
        : QEvent(eventType())
    {
    }
    virtual void run() = 0;
};

template <class Function> class CallOf final : public Call {
public:
    explicit CallOf(Function function)
        : m_function(std::move(function))
    {
    }
    // Also when the event is dropped unrun, with its receiver.
    ~CallOf() override { received(static_cast<QEvent*>(this)); }
    void run() override { m_function(); }

private:
    Function m_function;
};

// Calls `function` on `receiver`'s thread, after all this thread did so far,
// unless `receiver` is destroyed first (its posted events go with it). The
// caller keeps `receiver` alive until this returns.
template <class Function> void post(QObject* receiver, Function function)
{
    QEvent* call = new CallOf<Function>(std::move(function));
    sent(call);
    QCoreApplication::postEvent(receiver, call);
}

// For the receiving object's customEvent(): runs a posted call; false when
// `event` is none.
inline bool deliver(QEvent* event)
{
    // Before the event is read at all; for any other event it marks nothing.
    received(event);
    if (event->type() != Call::eventType())
        return false;
    static_cast<Call*>(event)->run();
    return true;
}

} // namespace HandOff
} // namespace sprylo
