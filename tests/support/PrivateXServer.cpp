#include "PrivateXServer.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace sprylo::test::PrivateXServer {

namespace {
const char* variable = "SPRYLO_PRIVATE_XVFB";
}

bool isRunning()
{
    return qEnvironmentVariableIsSet(variable);
}

void reexecUnder(int argc, char** argv, const char* screen)
{
    if (isRunning())
        return;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    ::setenv(variable, "1", 1);
    const QByteArray program = xvfbRun.toLocal8Bit();
    // Look for a free display from a number of our own, so tests started
    // side by side do not race for the same one.
    const QByteArray firstDisplay = QByteArray::number(100 + ::getpid() % 20000);
    // No reset when the last client leaves: a server resetting between two
    // test functions refuses the next one's connection, more often the
    // busier the machine.
    const QByteArray serverArgs = QByteArray("-screen 0 ") + screen + " -nolisten tcp -noreset";
    std::vector<char*> args {
        const_cast<char*>(program.constData()),      const_cast<char*>("-a"), const_cast<char*>("-n"),
        const_cast<char*>(firstDisplay.constData()), const_cast<char*>("-s"), const_cast<char*>(serverArgs.constData())};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(program.constData(), args.data());
    ::unsetenv(variable); // exec failed: the test reports the skip
}

} // namespace sprylo::test::PrivateXServer
