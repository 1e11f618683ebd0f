#pragma once

// Opens a local file in the application the desktop associates with it, and shows a folder in
// the desktop's file manager.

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
    // Starts the file manager on the folder without waiting for it; false when it could not
    // be started.
    virtual bool showFolder(QString path) = 0;
};

// The freedesktop launcher: runs `xdg-open` on the file and reads its exit status, which
// tells "opened" apart from "no application for this kind of file". Outside a desktop
// environment xdg-open runs the application itself and only returns when it is closed, so an
// opener still running after `settleMs` has handed the file over; it is left running.
class XdgLauncher : public Launcher
{
public:
    explicit XdgLauncher(QString program = QStringLiteral("xdg-open"), int settleMs = 3000);
    QCoro::Task<bool> openLocalFile(QString path) override;
    bool showFolder(QString path) override;

private:
    QString resolvedProgram() const;

    QString m_program;
    int m_settleMs;
};

} // namespace corvel::desktop
