#include "CommandLine/PreviewRenderer.h"

#include "CommandLine/PreviewSession.h"
#include "CommandLine/PreviewSets.h"
#include "Storage/Controllers/StorageEngine.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace sprylo::PreviewRenderer {

namespace {

QtMessageHandler g_previous = nullptr;

// Standard error carries one line per file that could not be written:
// notes and warnings (Qt's about the off-screen platform, the engines' about
// a service that did not answer) are left out; what the pictures show is
// what this computer gave.
void quietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type < QtCriticalMsg)
        return;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

int main(int argc, char** argv, const QString& outputDirectory)
{
    // Drawn off screen: the mode needs no display, so it runs over ssh and in CI.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Stopped from the terminal or by the session, it leaves no temporary folder behind.
    PreviewSession::removePrivateFolderOnSignals();
    g_previous = qInstallMessageHandler(quietPlatformNotes);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Sprylo"));
    QCoreApplication::setApplicationName(QStringLiteral("Sprylo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SPRYLO_VERSION));
    return run(outputDirectory);
}

int run(const QString& outputDirectory)
{
    PreviewSession session(outputDirectory);
    if (const auto& failure = session.failure()) {
        std::fprintf(stderr, "%s\n", failure->toLocal8Bit().constData());
        return 1;
    }
    for (const Scenario scenario : allScenarios())
        PreviewSets::renderDashboard(session, scenario);
    PreviewSets::renderMenuBarStrip(session);
    PreviewSets::renderDiagnostics(session);
    PreviewSets::renderOnboarding(session);
    PreviewSets::renderBrand(session);
    PreviewSets::renderSpryloNow(session);
    PreviewSets::renderApps(session);
    PreviewSets::renderHealth(session);
    PreviewSets::renderTimeline(session);
    PreviewSets::renderBrowsers(session);
    PreviewSets::printDiskBreakdown(session);
    const std::shared_ptr<StorageEngine> storage = PreviewSets::renderStorage(session);
    PreviewSets::renderCheckUp(session, *storage);
    PreviewSets::renderDiskExplorer(session);
    PreviewSets::renderWindow(session, *storage);

    // Each failure has said so on standard error, one line each.
    if (session.failures() > 0)
        return 1;
    PreviewSession::print(QStringLiteral("Wrote previews to ") + QDir::toNativeSeparators(session.outputPath()));
    return 0;
}

} // namespace sprylo::PreviewRenderer
