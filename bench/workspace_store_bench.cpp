// Load and save of a large workspace: 2,000 chats holding 100,000 messages in all.

#include "app/core/ids.h"
#include "app/core/workspace_store.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace corvel;

// Times saving, loading, parsing and encoding of one large generated workspace. The benchmarks
// share a single instance, held by fixture(), and only read it. The save and load cases go through
// a WorkspaceStore in a temporary folder of their own, while the other three work on text in
// memory, so the cost of JSON can be told apart from that of the store.
Workspace largeWorkspace()
{
    QList<Chat> chats;
    chats.reserve(2000);
    const UtcTime start = UtcTime::now();
    for (int c = 0; c < 2000; ++c) {
        QList<Message> messages;
        messages.reserve(50);
        for (int m = 0; m < 50; ++m) {
            Message message;
            message.text = QStringLiteral("Сообщение номер %1 в чате %2: как устроена память "
                                          "и почему небо голубое?")
                               .arg(m)
                               .arg(c);
            message.sentAt = UtcTime::fromMicrosecondsSinceEpoch(start.microsecondsSinceEpoch() +
                                                                 (c * 50 + m) * 1'000'123);
            message.role = m % 2 ? MessageRole::assistant : MessageRole::user;
            // Messages 9, 19, 29, 39 and 49 of a chat become research answers with a source,
            // 10,000 in all, so the nested source lists are part of the measured work too.
            if (m % 10 == 9) {
                message.role = MessageRole::research;
                message.sources = {
                    {QStringLiteral("Небо"), QStringLiteral("https://ru.wikipedia.org/wiki/Небо"),
                     QStringLiteral("Небо — пространство над земной поверхностью."), std::nullopt}};
            }
            messages.append(std::move(message));
        }
        chats.append({newId(), QStringLiteral("Чат %1").arg(c), std::move(messages), c % 7 == 0,
                      false, std::nullopt, std::nullopt});
    }
    return Workspace::initial().copyWith({.chats = std::move(chats), .name = u"Аня"_qs});
}

const Workspace &fixture()
{
    // Built on first use, which in each benchmark comes before the timed loop.
    static const Workspace w = largeWorkspace();
    return w;
}

void BM_SaveLargeWorkspace(benchmark::State &state)
{
    QTemporaryDir dir;
    const WorkspaceStore store(dir.path(), dir.path());
    const Workspace &w = fixture();
    // save() returns a future; waiting inside the loop makes a pass cover the whole save and keeps
    // saves from overlapping.
    for (auto _ : state)
        store.save(w).waitForFinished();
    state.counters["document_bytes"] = double(QFileInfo(dir.filePath("workspace.json")).size());
}
BENCHMARK(BM_SaveLargeWorkspace)->Unit(benchmark::kMillisecond);

void BM_LoadLargeWorkspace(benchmark::State &state)
{
    QTemporaryDir dir;
    const WorkspaceStore store(dir.path(), dir.path());
    // Loading needs a finished document on disk, so one save is completed before timing starts.
    store.save(fixture()).waitForFinished();
    for (auto _ : state) {
        // result() blocks until the load is done.
        const Workspace loaded = store.load().result();
        benchmark::DoNotOptimize(loaded.chats.size());
    }
    state.counters["document_bytes"] = double(QFileInfo(dir.filePath("workspace.json")).size());
}
BENCHMARK(BM_LoadLargeWorkspace)->Unit(benchmark::kMillisecond);

void BM_ParseLargeWorkspaceJson(benchmark::State &state)
{
    // The text is made once outside the loop, which leaves only the parsing to be timed.
    const std::string text = fixture().toJsonText();
    for (auto _ : state) {
        const Json json = Json::parse(text);
        benchmark::DoNotOptimize(json.size());
    }
}
BENCHMARK(BM_ParseLargeWorkspaceJson)->Unit(benchmark::kMillisecond);

void BM_EncodeLargeWorkspace(benchmark::State &state)
{
    const Workspace &w = fixture();
    for (auto _ : state) {
        // Covers building the JSON value as well as writing it out; BM_WriteLargeWorkspaceText
        // times toJsonText() on the same workspace for comparison.
        const std::string text = w.toJson().dump();
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_EncodeLargeWorkspace)->Unit(benchmark::kMillisecond);

void BM_WriteLargeWorkspaceText(benchmark::State &state)
{
    const Workspace &w = fixture();
    for (auto _ : state) {
        const std::string text = w.toJsonText();
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_WriteLargeWorkspaceText)->Unit(benchmark::kMillisecond);

} // namespace
