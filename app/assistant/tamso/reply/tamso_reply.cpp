#include "app/assistant/tamso/reply/tamso_reply.h"

#include "app/assistant/tamso/tamso_weights.h"

#include <QMetaObject>

namespace corvel {

namespace {

std::thread startThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

} // namespace

TamsoReply::TamsoReply(std::shared_ptr<const TamsoWeights> weights, const QString &prompt,
                       ReplyStyle style, std::optional<TamsoExchange> previous, QObject *parent)
    : TamsoReply(
          [weights = std::move(weights), prompt = prompt.toStdU16String(), style,
           previous = std::move(previous)](const TamsoEmit &onText, std::stop_token stop) {
              TamsoRunOptions options;
              options.stop = std::move(stop);
              weights->generate(prompt, style, onText, previous, options);
          },
          {}, parent)
{}

TamsoReply::TamsoReply(Generate generate, Spawn spawn, QObject *parent)
    : QObject(parent), m_generate(std::move(generate)),
      m_spawn(spawn ? std::move(spawn) : Spawn(startThread))
{
    QMetaObject::invokeMethod(this, &TamsoReply::spawn, Qt::QueuedConnection);
}

TamsoReply::~TamsoReply()
{
    // The worker posts to this object; it must be gone before the object is.
    m_stopSource.request_stop();
    if (m_worker.joinable())
        m_worker.join();
}

void TamsoReply::spawn()
{
    if (m_stopped)
        return;
    // The worker reaches this object only through queued calls, which Qt drops once the
    // object is destroyed; the destructor joins the thread before that.
    auto body = [this, generate = m_generate, stop = m_stopSource.get_token()] {
        try {
            generate(
                [this](const std::u16string &text) {
                    QMetaObject::invokeMethod(
                        this, [this, t = QString::fromStdU16String(text)] { receiveText(t); },
                        Qt::QueuedConnection);
                },
                stop);
            QMetaObject::invokeMethod(this, &TamsoReply::receiveEnd, Qt::QueuedConnection);
        } catch (...) {
            QMetaObject::invokeMethod(this, &TamsoReply::receiveError, Qt::QueuedConnection);
        }
    };
    try {
        m_worker = m_spawn(std::move(body));
    } catch (const std::exception &e) {
        emit failed(this, QString::fromUtf8(e.what()));
        stop();
    } catch (...) {
        emit failed(this, QStringLiteral("The reply thread could not be started"));
        stop();
    }
}

void TamsoReply::receiveText(const QString &text)
{
    if (!m_stopped)
        emit textChanged(this, text);
}

void TamsoReply::receiveEnd()
{
    stop();
}

void TamsoReply::receiveError()
{
    if (m_stopped)
        return;
    emit failed(this, QStringLiteral("Ошибка локальной генерации"));
    stop();
}

void TamsoReply::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_stopSource.request_stop();
    if (m_worker.joinable())
        m_worker.join();
    // Delivered from the event loop like every other event, so a listener that calls stop()
    // never receives the end inside its own call.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(this); }, Qt::QueuedConnection);
}

} // namespace corvel
