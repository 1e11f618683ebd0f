// A streamed answer of 2,000 tokens shown as it grows: every token is one update of the
// answer view, laid out as a frame would lay it out. Views are reused, so the whole stream
// should take well under a second.

#include "app/assistant/reply_markup.h"
#include "app/ui/assistant_text.h"

#include <QApplication>
#include <QLayout>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The tokens of a model answer: prose with emphasis and a citation, then a code block.
QStringList answerTokens(int count)
{
    const QStringList words = {QStringLiteral("Быстрая "), QStringLiteral("**сортировка** "),
                               QStringLiteral("делит "),   QStringLiteral("массив "),
                               QStringLiteral("`pivot` "), QStringLiteral("[1] "),
                               QStringLiteral("и "),       QStringLiteral("*рекурсивно* ")};
    QStringList tokens;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2)
            tokens << QStringLiteral("\n```python\n");
        else if (i > count / 2 && i % 9 == 0)
            tokens << QStringLiteral("\n    ");
        else if (i < count / 2 && i % 60 == 59)
            tokens << QStringLiteral("\n\n");
        else
            tokens << (i > count / 2 ? QStringLiteral("items ") : words[i % words.size()]);
    }
    return tokens;
}

const QList<corvel::ChatSource> kSources = {{QStringLiteral("Быстрая сортировка"),
                                             QStringLiteral("https://ru.wikipedia.org/wiki/Q"),
                                             QStringLiteral("Алгоритм сортировки."), std::nullopt}};

void BM_StreamAnswer(benchmark::State &state)
{
    const QStringList tokens = answerTokens(int(state.range(0)));
    for (auto _ : state) {
        corvel::AssistantText view;
        view.resize(720, 400);
        QString text;
        for (const QString &token : tokens) {
            text += token;
            view.setProps({{text, kSources}, {}});
            view.layout()->activate();
        }
        benchmark::DoNotOptimize(view.blockViews().size());
    }
    state.SetItemsProcessed(state.iterations() * tokens.size());
}
BENCHMARK(BM_StreamAnswer)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ParseAnswer(benchmark::State &state)
{
    const QString text = answerTokens(2000).join(QString());
    for (auto _ : state) {
        for (const corvel::ReplyBlock &block : corvel::parseReplyBlocks(text)) {
            if (block.kind == corvel::ReplyBlock::Kind::paragraph)
                benchmark::DoNotOptimize(corvel::parseReplyInline(block.text, 1));
        }
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ParseAnswer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
