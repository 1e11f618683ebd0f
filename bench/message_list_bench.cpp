// A chat of 1,000 messages in the chat page's list: opening it, streaming an answer of 500
// tokens below it (one update per token, laid out as a frame would), and scrolling through it
// from the newest message to the oldest, a half view at a time.

#include "app/pages/message_list.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Builds alternating turns: even indexes are short user questions, odd ones longer assistant
// answers with bold markup. The index goes into the text, so no two messages read alike.
QList<corvel::Message> conversation(int size)
{
    QList<corvel::Message> messages;
    for (int i = 0; i < size; ++i) {
        corvel::Message m;
        m.role = i % 2 ? corvel::MessageRole::assistant : corvel::MessageRole::user;
        m.text = i % 2 ? QStringLiteral("**Ответ %1.** Квазар — активное ядро галактики; вещество "
                                        "в аккреционном диске светит ярче всей галактики.")
                             .arg(i)
                       : QStringLiteral("Вопрос %1: почему квазары так ярко светят?").arg(i);
        // Each message is one microsecond later than the one before, so the times are distinct and
        // rise in list order.
        m.sentAt = corvel::UtcTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL + i);
        messages << m;
    }
    return messages;
}

// pending tells two states apart: nullopt, the default, means no answer is under way, while an
// empty string is an answer that has no text yet.
corvel::MessageListProps props(const QList<corvel::Message> &messages,
                               std::optional<QString> pending = std::nullopt)
{
    corvel::MessageListProps p;
    p.data.chatId = QStringLiteral("chat");
    p.data.messages = messages;
    p.data.pendingAnswer = std::move(pending);
    return p;
}

// The list is constructed inside the loop, so each pass opens the chat from nothing; destroying
// the list is timed as well.
void BM_OpenLongChat(benchmark::State &state)
{
    const QList<corvel::Message> messages = conversation(int(state.range(0)));
    for (auto _ : state) {
        corvel::MessageList list;
        list.resize(900, 700);
        list.setProps(props(messages));
        list.layoutNow();
        benchmark::DoNotOptimize(list.builtRows());
    }
}
BENCHMARK(BM_OpenLongChat)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StreamBelowLongChat(benchmark::State &state)
{
    const QList<corvel::Message> messages = conversation(1000);
    const int tokens = int(state.range(0));
    for (auto _ : state) {
        corvel::MessageList list;
        list.resize(900, 700);
        // QString() fills the optional with an empty answer, so the first layout already includes
        // the pending answer and the token loop starts from there.
        list.setProps(props(messages, QString()));
        list.layoutNow();
        QString text;
        for (int t = 0; t < tokens; ++t) {
            // With 500 tokens the fence arrives at t = 250 and is never closed, so the first half
            // grows as prose and the second half as one code block.
            text += t == tokens / 2 ? QStringLiteral("\n```python\n") : QStringLiteral(" слово");
            list.setPendingAnswer(text);
            // Delivers the events posted for this token at once, as no event loop runs here.
            // Without it, deferred work from many tokens could collapse into a single update.
            QCoreApplication::sendPostedEvents();
        }
        benchmark::DoNotOptimize(list.rowsCreated());
    }
    state.SetItemsProcessed(state.iterations() * tokens);
}
BENCHMARK(BM_StreamBelowLongChat)->Arg(500)->Unit(benchmark::kMillisecond);

// One list serves all passes, so rows kept from an earlier pass can make later ones cheaper;
// opening the chat is not timed.
void BM_ScrollLongChat(benchmark::State &state)
{
    const QList<corvel::Message> messages = conversation(1000);
    corvel::MessageList list;
    list.resize(900, 700);
    list.setProps(props(messages));
    list.layoutNow();
    QScrollBar *bar = list.verticalScrollBar();
    for (auto _ : state) {
        // A step of 350 is half the view's height of 700. The loop ends once the value falls below
        // zero.
        for (int value = bar->maximum(); value >= 0; value -= 350)
            bar->setValue(value);
        // Returns to the newest message so that the next pass starts from the bottom again; this
        // jump is part of the timed work.
        bar->setValue(bar->maximum());
    }
    state.counters["rows made"] = list.rowsCreated();
}
BENCHMARK(BM_ScrollLongChat)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // This has to come before QApplication, whose constructor picks the platform plugin. A value
    // already set in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt takes the arguments it knows out of argc and argv first, and the benchmark library then
    // parses the rest. The object must outlive the runs, since the benchmarks create widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
