#include "app/shell/root_view.h"
#include "app/ui/assets.h"
#include "platform/browser/qt_web_engine.h"
#include "platform/desktop/file_association.h"
#include "platform/desktop/reduced_motion.h"
#include "platform/desktop/single_instance.h"
#include "platform/engine/engine.h"
#include "plugin/veltane_plugin_c_api.h"
#include "runner/command_line.h"
#include "runner/host_window.h"
#include "runner/model_open_channel.h"
#include "runner/window_geometry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QtConcurrent>

#include <memory>

using namespace corvel;

namespace {

// A later start: bring the running window forward, hand it one model file, or leave.
int runSecondInstance(const desktop::InstanceEndpoint &endpoint,
                      const std::vector<QByteArray> &arguments)
{
    switch (runner::secondStartAction(arguments)) {
    case runner::SecondStart::exitAtOnce:
        return 0;
    case runner::SecondStart::raiseRunning:
        return desktop::sendInstanceRequest(endpoint.socketPath(), {}) ==
                       desktop::InstanceReply::notFound
                   ? 1
                   : 0;
    case runner::SecondStart::handOffModel: {
        // The running instance has its own working folder, so a relative path would name
        // another file there: send the absolute one.
        const QString path = QFileInfo(QString::fromUtf8(arguments.front())).absoluteFilePath();
        return desktop::sendInstanceRequest(endpoint.socketPath(), path.toUtf8()) ==
                       desktop::InstanceReply::accepted
                   ? 0
                   : 1;
    }
    }
    return 0;
}

std::optional<runner::MonitorInfo> primaryMonitor()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const double ratio = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    return runner::MonitorInfo{QRect(int(area.x() * ratio), int(area.y() * ratio),
                                     int(area.width() * ratio), int(area.height() * ratio)),
                               int(96 * ratio)};
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<QByteArray> arguments = runner::commandLineUtf8(argc, argv);
    // Set before any path is looked up: they name the application-support folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Dastrim"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.6.9+16"));

    const desktop::InstanceEndpoint endpoint = desktop::InstanceEndpoint::forCurrentUser();
    std::unique_ptr<desktop::InstanceLock> lock;
    if (!endpoint.folder.isEmpty()) {
        lock = std::make_unique<desktop::InstanceLock>(endpoint.lockPath());
        if (!lock->tryAcquire()) {
            QCoreApplication app(argc, argv);
            return runSecondInstance(endpoint, arguments);
        }
    }

    // The browser engine takes its URL schemes and context sharing only before the
    // application object exists.
    VeltanePluginCApiPreInitialize();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        browser::prepareHeadlessEngine();
    QApplication app(argc, argv);
    QStringList entryArguments;
    for (const QByteArray &argument : arguments)
        entryArguments << QString::fromUtf8(argument);

    if (arguments.empty()) {
        // Writing the association starts the desktop databases' tools; never wait for them.
        (void)QtConcurrent::run([program = QCoreApplication::applicationFilePath()] {
            desktop::FileAssociation(desktop::XdgFolders::fromEnvironment())
                .registerModelFileType(program);
        });
    }

    runner::HostWindow window(std::make_unique<desktop::SettingsPlacementStore>());
    // The application fetches handed-over model files over this channel.
    runner::ModelOpenChannel modelChannel(engine::Engine::instance().messenger().platform(),
                                          window.pendingPaths());
    window.setOnAvailable([&modelChannel] { modelChannel.notifyAvailable(); });
    desktop::InstanceServer server(
        [&window](const QByteArray &payload) { return window.acceptHandOff(payload); });
    if (!endpoint.folder.isEmpty())
        server.listen(endpoint.socketPath());

    RootOptions options;
    options.assetsFolder = assetsFolder();
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    options.homeFolder = support.isEmpty() ? QString() : support + QStringLiteral("/corvel");
    options.platformReducedMotion = desktop::platformPrefersReducedMotion();
    options.arguments = entryArguments;
    options.research = networkResearch();
    options.fileDialogs = std::make_shared<desktop::QtFileDialogs>();
    options.launcher = std::make_shared<desktop::XdgLauncher>();
    options.messenger = &engine::Engine::instance().messenger().application();
    auto *root = new CorvelApp(options);

    window.open(runner::initialWindowGeometry(primaryMonitor()), root);
    window.showWithPlacement();

    // The web-view plug-in serves the application over its channel from now on; the engine
    // services own it and release it when the application object goes.
    engine::PluginRegistrar &plugins = engine::Engine::instance().plugins();
    plugins.setView(window.windowHandle());
    VeltanePluginCApiRegisterWithRegistrar(&plugins);
    return app.exec();
}
