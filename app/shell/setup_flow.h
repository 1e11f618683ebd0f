#pragma once

// The state of the first-run setup while it is shown: the workspace being edited, whether the
// save runs, and the error line. Preference changes are previews: they change the edited
// workspace and go to the root view at once, and nothing is stored until "Начать" saves the
// whole workspace, once, with the name and the avatar.

#include "app/core/workspace.h"
#include "app/pages/setup_page.h"
#include "app/shell/page_props.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace corvel {

class SetupFlow : public QObject
{
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<>(Workspace)>;
    using PickAvatar = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Services
    {
        Save onSave;                 // the shell's save
        WorkspaceCallback onChanged; // the root view's preview
        PickAvatar pickAvatar;       // none: the avatar cannot be picked
        LanguageDownload download;   // the language picker's download
        HostTraits host = HostTraits::current();
    };

    SetupFlow(Workspace start, QList<LanguagePack> languages, Services services,
              QObject *parent = nullptr);

    const Workspace &value() const { return m_value; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }

    // What the page shows now and where its controls lead.
    SetupPageProps props();

    // A previewed preference change.
    void update(const Workspace &workspace);
    // The workspace was stored meanwhile by something other than the setup (the zoom keys,
    // a model handed over): the setup goes on from it with the values its controls changed,
    // so that neither the previews nor what was stored are lost.
    void rebase(const Workspace &stored);
    QCoro::Task<> avatar();
    // Saves the edited workspace with the trimmed name, welcomed and configured. Does nothing
    // while a save runs.
    QCoro::Task<> finish(QString name);

signals:
    void changed();

private:
    Workspace m_base; // the stored workspace the edits were made on
    Workspace m_value;
    QList<LanguagePack> m_languages;
    Services m_services;
    bool m_busy = false;
    std::optional<QString> m_error;
};

} // namespace corvel
