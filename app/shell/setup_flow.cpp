/*
 * Holds the edited workspace behind the setup page and turns it into the page's props. The page's
 * callbacks lead to update(), avatar() and finish(), which change the state and emit changed() so
 * that props() can be asked for again. The stored base is kept beside the edited value, and their
 * difference is what rebase() carries over to a newer stored workspace. A running save blocks new
 * picks and saves.
 */
#include "app/shell/setup_flow.h"

#include "app/shell/shell_controller.h"

#include <QPointer>

namespace corvel {

namespace {

// The values the setup's own controls and avatar button changed from `base`.
Workspace::Changes setupEdits(const Workspace &base, const Workspace &edited)
{
    Workspace::Changes edits;
    // Fields that did not change stay unset, so copyWith() keeps the stored value for them.
    const auto take = [&](auto field, auto &change) {
        if (!(base.*field == edited.*field))
            change = edited.*field;
    };
    take(&Workspace::theme, edits.theme);
    take(&Workspace::language, edits.language);
    take(&Workspace::installedLanguages, edits.installedLanguages);
    take(&Workspace::reduceMotion, edits.reduceMotion);
    take(&Workspace::showBackdrop, edits.showBackdrop);
    take(&Workspace::searchProvider, edits.searchProvider);
    take(&Workspace::navigationSize, edits.navigationSize);
    if (base.avatar != edited.avatar) {
        edits.avatar = edited.avatar;
        // An empty avatar alone would read as no change, so removal needs its own flag.
        edits.clearAvatar = !edited.avatar;
    }
    return edits;
}

} // namespace

SetupFlow::SetupFlow(Workspace start, QList<LanguagePack> languages, Services services,
                     QObject *parent)
    : QObject(parent), m_base(start), m_value(std::move(start)), m_languages(std::move(languages)),
      m_services(std::move(services))
{}

SetupPageProps SetupFlow::props()
{
    SetupPageProps props;
    props.data.avatar = m_value.avatar;
    props.data.name = m_value.name;
    props.data.busy = m_busy;
    props.data.error = m_error;
    props.data.showBackdrop = m_value.showBackdrop;
    QPointer<SetupFlow> self(this);
    // While the save runs every control is disabled.
    WorkspaceCallback onChanged;
    if (!m_busy) {
        onChanged = [self](const Workspace &w) {
            if (self)
                self->update(w);
        };
    }
    PreferenceControlsProps controls = makePreferenceControlsProps(
        m_value, m_languages, std::move(onChanged), true, m_services.host, m_services.download);
    props.data.preferences = controls.data;
    props.actions.preferences = std::move(controls.actions);
    if (!m_busy) {
        if (m_services.pickAvatar) {
            props.actions.onAvatar = [self] {
                if (self)
                    self->avatar();
            };
        }
        props.actions.onFinish = [self](const QString &name) {
            if (self)
                self->finish(name);
        };
    }
    return props;
}

void SetupFlow::update(const Workspace &workspace)
{
    m_value = workspace;
    emit changed();
    if (m_services.onChanged)
        m_services.onChanged(m_value);
}

void SetupFlow::rebase(const Workspace &stored)
{
    // If the theme was changed here and a new zoom was stored meanwhile, the result has both. The
    // difference must be taken before m_base moves on.
    const Workspace next = stored.copyWith(setupEdits(m_base, m_value));
    m_base = stored;
    if (next == m_value)
        return;
    m_value = next;
    emit changed();
}

QCoro::Task<> SetupFlow::avatar()
{
    // Props handed out before a save began can still hold a live callback, so the check is
    // repeated here.
    if (m_busy || !m_services.pickAvatar)
        co_return;
    QPointer<SetupFlow> self(this);
    std::optional<QString> picked;
    std::optional<QString> error;
    try {
        picked = co_await m_services.pickAvatar();
    } catch (...) {
        error = isFileTooLarge(std::current_exception())
                    ? QStringLiteral("Аватар должен быть не больше 1 МБ.")
                    : QStringLiteral("Не удалось прочитать изображение.");
    }
    if (!self)
        co_return;
    if (error) {
        m_error = error;
        emit changed();
        co_return;
    }
    // A cancelled pick changes nothing, and an earlier error stays shown.
    if (!picked)
        co_return;
    m_error.reset();
    Workspace::Changes changes;
    changes.avatar = *picked;
    m_value = m_value.copyWith(changes);
    emit changed();
}

QCoro::Task<> SetupFlow::finish(QString name)
{
    if (m_busy)
        co_return;
    QPointer<SetupFlow> self(this);
    m_busy = true;
    emit changed();
    Workspace::Changes changes;
    changes.name = name.trimmed();
    changes.welcomed = true;
    changes.profileConfigured = true;
    // The candidate is separate from m_value, so a failed save leaves the setup unconfigured and
    // ready for another try.
    const Workspace candidate = m_value.copyWith(changes);
    bool failed = false;
    try {
        // Thrown inside the try block, so a missing save function ends like a failed save.
        if (!m_services.onSave)
            throw IoError("", "no save");
        co_await m_services.onSave(candidate);
    } catch (...) {
        failed = true;
    }
    // The flow may be destroyed while the save runs, so no member is touched before this check.
    if (!self)
        co_return;
    if (failed)
        m_error = QStringLiteral("Не удалось сохранить профиль.");
    m_busy = false;
    emit changed();
}

} // namespace corvel
