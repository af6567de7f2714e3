#include "Diagnostics/TranslatedApps.h"

#include "Core/PathContainment.h"
#include "Platform/AppLauncher.h"
#include "Platform/BinaryTranslators.h"
#include "Platform/ElfHeader.h"
#include "Platform/FlatpakInstallation.h"
#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>

namespace sprylo {

namespace {

class LinuxTranslatedApps final : public TranslatedApps {
public:
    explicit LinuxTranslatedApps(Options options)
        : m_options(std::move(options))
        , m_native(m_options.nativeMachine.value_or(ElfHeader::hostMachine()))
    {
        if (m_options.home.isEmpty())
            m_options.home = QDir::homePath();
        if (m_options.flatpakInstallations.isEmpty())
            m_options.flatpakInstallations = {FlatpakInstallation::userPath(), FlatpakInstallation::systemPath()};
    }

    bool translates() const override { return !foreignTranslators().isEmpty(); }
    uint16_t nativeMachine() const override { return m_native; }

    QList<App> runningApps() const override
    {
        const QList<BinaryTranslator> translators = foreignTranslators();
        if (translators.isEmpty())
            return {};
        const RunningApps::Reader reader = this->reader();
        QList<App> apps;
        for (const RunningApp& running : reader.read().apps)
            apps.append(describe(running, reader.table, translators));
        return apps;
    }

    std::optional<App> running(int32_t pid) const override
    {
        const RunningApps::Reader reader = this->reader();
        const RunningApps::Snapshot snapshot = reader.read();
        const RunningApp* found = snapshot.application(pid);
        if (!found || found->pid != pid)
            return std::nullopt;
        m_asked.insert(pid, *found);
        return describe(*found, reader.table, foreignTranslators());
    }

    bool terminate(int32_t pid) override
    {
        const auto app = m_asked.constFind(pid);
        if (app == m_asked.constEnd())
            return false;
        return m_options.runningApps && m_options.runningApps->requestQuit(*app) != RunningApps::QuitRoad::none;
    }

    bool isTerminated(int32_t pid) const override
    {
        const auto app = m_asked.constFind(pid);
        return app == m_asked.constEnd() || !m_options.runningApps || !m_options.runningApps->isRunning(*app);
    }

    void openNatively(const QString& entryPath, std::function<void(bool)> done) override
    {
        done(AppLauncher().launch(entryPath).has_value());
    }

private:
    RunningApps::Reader reader() const { return m_options.reader ? *m_options.reader : RunningApps::Reader::system(); }

    QList<BinaryTranslator> foreignTranslators() const
    {
        QList<BinaryTranslator> foreign;
        for (const BinaryTranslator& translator : BinaryTranslators::read(m_options.roots))
            if (translator.enabled && translator.machine && *translator.machine != m_native)
                foreign.append(translator);
        return foreign;
    }

    App describe(const RunningApp& running, const ProcessTable& table, const QList<BinaryTranslator>& translators) const
    {
        App app;
        app.name = running.name;
        app.pid = running.pid;
        app.entryPath = running.entryPath;
        const std::optional<QString> exe = table.executablePath(running.pid);
        if (!exe)
            return app;
        app.executablePath = exe;
        for (const BinaryTranslator& translator : translators) {
            if (!sameFile(*exe, translator.interpreter))
                continue;
            // The kernel starts the translator with the program's full path
            // as its first argument.
            const std::optional<QStringList> arguments = table.commandLine(running.pid);
            if (arguments && arguments->size() > 1)
                app.executablePath = arguments->at(1);
            const auto header = ElfHeader::read(*app.executablePath);
            app.machine = header ? header->machine : *translator.machine;
            app.translator = translator.displayName();
            break;
        }
        if (!app.translator) {
            if (const auto header = ElfHeader::read(*exe)) {
                app.machine = header->machine;
                for (const BinaryTranslator& translator : translators)
                    if (translator.machine == header->machine)
                        app.translator = translator.displayName();
            }
        }
        placeFolder(app, running);
        return app;
    }

    static bool sameFile(const QString& exe, const QString& interpreter)
    {
        if (exe == interpreter)
            return true;
        const QString canonical = QFileInfo(interpreter).canonicalFilePath();
        return !canonical.isEmpty() && canonical == QFileInfo(exe).canonicalFilePath();
    }

    // The folder whose files are the application's own: a Flatpak's app
    // folder, an AppImage's folder, or the program's folder (above its
    // "bin") where that lies in the home folder or /opt. Programs of the
    // system's packages have no folder of their own.
    void placeFolder(App& app, const RunningApp& running) const
    {
        if (running.source == RunningApp::Source::flatpak) {
            for (const QString& installation : m_options.flatpakInstallations) {
                const QString folder = installation + QStringLiteral("/app/") + running.linuxId;
                if (QFileInfo(folder).isDir()) {
                    app.appFolder = folder;
                    app.flatpak = true;
                    return;
                }
            }
            return;
        }
        app.appImage = running.appImage;
        const QString program = running.appImage ? *running.appImage : app.executablePath.value_or(QString());
        if (program.isEmpty())
            return;
        QFileInfo folder(QFileInfo(program).path());
        if (folder.fileName() == QLatin1String("bin"))
            folder = QFileInfo(folder.path());
        const QString path = folder.filePath();
        if (path == m_options.home
            || !(PathContainment::isStrictlyInside(path, m_options.home) || PathContainment::isStrictlyInside(path, u"/opt")))
            return;
        app.appFolder = path;
    }

    Options m_options;
    uint16_t m_native = 0;
    mutable QHash<int32_t, RunningApp> m_asked; // main thread: the applications a relaunch looked up
};

// A machine without a translator.
class NoTranslation final : public TranslatedApps {
public:
    bool translates() const override { return false; }
    uint16_t nativeMachine() const override { return ElfHeader::hostMachine(); }
    QList<App> runningApps() const override { return {}; }
    std::optional<App> running(int32_t) const override { return std::nullopt; }
    bool terminate(int32_t) override { return false; }
    bool isTerminated(int32_t) const override { return true; }
    void openNatively(const QString&, std::function<void(bool)> done) override { done(false); }
};

} // namespace

std::shared_ptr<TranslatedApps> TranslatedApps::reading(Options options)
{
    return std::make_shared<LinuxTranslatedApps>(std::move(options));
}

std::shared_ptr<TranslatedApps> TranslatedApps::system(RunningApps* runningApps)
{
    Options options;
    options.runningApps = runningApps;
    return reading(std::move(options));
}

std::shared_ptr<TranslatedApps> TranslatedApps::none()
{
    static const std::shared_ptr<TranslatedApps> nothing = std::make_shared<NoTranslation>();
    return nothing;
}

} // namespace sprylo
