#pragma once

// The local model the shell answers with: found at start among four places, replaced by an
// import (copied into the home folder under a fixed name, validated, backed up and rolled
// back byte for byte when the switch cannot be saved), selected or deselected for chats, and
// installed from model files the program was started with or that later starts handed over
// through the model-open channel. Decoding and every file operation run in short-lived
// background workers; the shell's state changes on the UI thread only.

#include "app/assistant/tamso/tamso_info.h"
#include "app/core/workspace_store.h"
#include "platform/engine/method_channel.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class ShellController;
class TamsoWeights;

inline constexpr char kModelOpenChannel[] = "com.dastrim.corvel/model-open";

// What the model is doing that the user may be waiting for.
enum class ModelActivity
{
    idle,
    loading,   // the start-up search for a model runs
    importing, // a model file is being copied, checked and installed
};

// What the model picker shows.
struct ModelPicker
{
    std::optional<TamsoInfo> info; // the loaded model's limits
    bool active = false;           // chats are answered by the loaded model
    bool installEnabled = false;   // no action and no answer runs
    ModelActivity activity = ModelActivity::idle;

    bool operator==(const ModelPicker &) const = default;
};

// The entry arguments that name model files (ending in ".corvel" in any letter case), in
// order.
QStringList modelFileArguments(const QStringList &arguments);

// Decode a weights file, or bytes already read, in a short-lived worker. The file must be a
// regular file of at most TamsoWeights::maxFileSize bytes; failures arrive as the reader's
// exceptions.
QFuture<std::shared_ptr<const TamsoWeights>> loadModelFile(const QString &path);
QFuture<std::shared_ptr<const TamsoWeights>> loadModelBytes(QByteArray bytes);

class ModelManager : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The application's assets, holding "models/Tamso.corvel".
        QString assetsFolder;
        // The folder of the running program.
        QString programFolder;
        // The application's end of the channels; none runs without the model-open channel.
        engine::BinaryMessenger *messenger = nullptr;
        // The open dialog for one model file; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>()> pickModelFile;
    };

    // The shell must outlive the manager. arguments are the program's entry arguments.
    ModelManager(ShellController &shell, const QStringList &arguments, Options options,
                 QObject *parent = nullptr);
    // Leaves the channel; files still queued are left untouched.
    ~ModelManager() override;

    // At start: the probe (not awaited), the channel's handler, and a drain once the event
    // loop runs.
    void start();

    // Loads the first of the installed file, the file in the home folder, the shipped asset
    // and the file beside the program that loads; never replaces a model already loaded.
    QCoro::Task<> probe();
    // Installs source as the model and selects it. Throws on failure; the previously
    // installed file, the loaded model and the workspace are then as they were.
    QCoro::Task<> importModel(PickedFile source);
    // The picker's install entry: a file dialog, then the import as a guarded action.
    QCoro::Task<> installModel();
    // The picker's choice between the model and no model, saved as a guarded action.
    void selectModel(bool useModel);
    // Installs queued files one by one while the shell is idle, fetching handed-over paths
    // from the runner. Only one drain runs; calls meanwhile return at once.
    QCoro::Task<> drainModelFiles();

    ModelPicker picker() const;
    ModelActivity activity() const;
    const std::deque<QString> &pendingModelFiles() const { return m_pending; }
    bool draining() const { return m_draining; }

    // The home folder, where the installed model, its staging and its backups live; never
    // the relocated data root.
    QString modelDirectory() const;
    QString modelDestination() const;

signals:
    void activityChanged();

private:
    class Busy;
    QCoro::Task<> installStaged(const PickedFile &source, const QString &staged);
    QCoro::Task<engine::ChannelReply> next();
    QCoro::Task<> installQueued(QString path);
    QCoro::Task<> drainLoop();

    ShellController &m_shell;
    Options m_options;
    std::unique_ptr<engine::MethodChannel> m_channel;
    std::deque<QString> m_pending;
    bool m_draining = false;
    int m_probes = 0;
    int m_imports = 0;
};

} // namespace corvel
