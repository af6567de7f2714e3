#pragma once

#include <QCoreApplication>
#include <QtConcurrent>

namespace sprylo::test {

// Runs a blocking call on a worker thread, as the program makes such calls
// off the main thread, while this thread's event loop keeps serving the fakes
// the call talks to; returns what the call returned.
template <typename Call> auto onWorker(Call call)
{
    auto future = QtConcurrent::run(std::move(call));
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.result();
}

} // namespace sprylo::test
