#pragma once

// The view shown once the workspace has loaded: the side rail and the current section, with
// the message bar above them. It owns the shell controller for the application's life and
// rebuilds only what changed when the controller reports a change.

#include "app/shell/shell_controller.h"

#include <QStringList>
#include <QWidget>

class QStackedLayout;

namespace corvel {

class BrandBackground;
class LText;
class MessageBar;
class NavigationRail;

class AppShell : public QWidget
{
    Q_OBJECT
public:
    AppShell(WorkspaceStore store, Workspace workspace, QList<LanguagePack> languages,
             ShellController::ChangedHook onChanged, QStringList arguments,
             QWidget *parent = nullptr);
    ~AppShell() override;

    ShellController *controller() const { return m_controller; }
    const QStringList &arguments() const { return m_arguments; }
    MessageBar *messageBar() const { return m_messageBar; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();

    QStringList m_arguments;
    ShellController *m_controller = nullptr;
    NavigationRail *m_rail = nullptr;
    BrandBackground *m_page = nullptr;
    LText *m_title = nullptr;
    QWidget *m_home = nullptr;
    MessageBar *m_messageBar = nullptr;
};

} // namespace corvel
