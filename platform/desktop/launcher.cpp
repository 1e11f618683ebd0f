#include "platform/desktop/launcher.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>

namespace corvel::desktop {

XdgLauncher::XdgLauncher(QString program, int timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{}

QCoro::Task<bool> XdgLauncher::openLocalFile(QString path)
{
    const QString program =
        QFileInfo(m_program).isAbsolute() ? m_program : QStandardPaths::findExecutable(m_program);
    if (program.isEmpty() || !QFileInfo(path).isFile())
        co_return false;
    QProcess process;
    process.setProgram(program);
    // The path is one argument, never parsed by a shell; "--" is not needed because the
    // path is absolute and so never looks like an option.
    process.setArguments({QFileInfo(path).absoluteFilePath()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!co_await qCoro(process).waitForStarted(std::chrono::milliseconds(m_timeoutMs)))
        co_return false;
    if (!co_await qCoro(process).waitForFinished(std::chrono::milliseconds(m_timeoutMs))) {
        process.kill();
        process.waitForFinished(1000);
        co_return false;
    }
    co_return process.exitStatus() == QProcess::NormalExit &&process.exitCode() == 0;
}

} // namespace corvel::desktop
