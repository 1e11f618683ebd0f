#pragma once

// Opens a local file in the application the desktop associates with it.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace corvel::desktop {

class Launcher
{
public:
    virtual ~Launcher() = default;
    // True only when an application took the file; false when none is associated with it
    // or the launch failed.
    virtual QCoro::Task<bool> openLocalFile(QString path) = 0;
};

// The freedesktop launcher: runs `xdg-open` on the file and reads its exit status, which
// tells "opened" apart from "no application for this kind of file".
class XdgLauncher : public Launcher
{
public:
    explicit XdgLauncher(QString program = QStringLiteral("xdg-open"), int timeoutMs = 30000);
    QCoro::Task<bool> openLocalFile(QString path) override;

private:
    QString m_program;
    int m_timeoutMs;
};

} // namespace corvel::desktop
