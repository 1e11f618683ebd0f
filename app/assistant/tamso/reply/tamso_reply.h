#pragma once

// One local-model reply, computed on a thread of its own and streamed to the thread that
// made it as the whole reply text so far. Events arrive through queued signals: any number
// of textChanged, at most one failed, then exactly one finished. stop() ends the reply at any
// moment; after it nothing but finished is delivered.

#include "app/assistant/tamso/tamso_generation.h"
#include "base/reply_style.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace corvel {

class TamsoWeights;

class TamsoReply : public QObject
{
    Q_OBJECT

public:
    // The work of the reply, run on the worker thread: calls onText with each new text and
    // returns when done, or soon after stop is requested.
    using Generate = std::function<void(const TamsoEmit &onText, std::stop_token stop)>;
    // Starts a thread running body; throws when no thread can be started.
    using Spawn = std::function<std::thread(std::function<void()> body)>;

    // Answers prompt with the shared, immutable weights. Returns at once; the worker starts
    // from the event loop, so listeners connected right after construction see every event.
    TamsoReply(std::shared_ptr<const TamsoWeights> weights, const QString &prompt, ReplyStyle style,
               std::optional<TamsoExchange> previous, QObject *parent = nullptr);
    // Runs generate instead of the model (and starts its thread with spawn when given).
    explicit TamsoReply(Generate generate, Spawn spawn = {}, QObject *parent = nullptr);
    ~TamsoReply() override;

    // Ends the reply: asks the worker to stop, waits for its thread (generation checks at
    // every token and inside prompt processing) and delivers finished. Safe to call any
    // number of times.
    void stop();
    bool isStopped() const { return m_stopped; }

signals:
    void textChanged(corvel::TamsoReply *reply, const QString &text);
    void failed(corvel::TamsoReply *reply, const QString &message);
    void finished(corvel::TamsoReply *reply);

private:
    void spawn();
    void receiveText(const QString &text);
    void receiveEnd();
    void receiveError();

    Generate m_generate;
    Spawn m_spawn;
    std::stop_source m_stopSource;
    std::thread m_worker;
    bool m_stopped = false;
};

} // namespace corvel
