// Reading a shipped pack (done at every start) and looking texts up (done for every label
// on every build and language switch).

#include "app/core/language_pack.h"
#include "app/core/translation.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

QByteArray englishPackBytes()
{
    QFile file(QStringLiteral(CORVEL_SOURCE_DIR "/assets/languages/en.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void BM_ReadEnglishPack(benchmark::State &state)
{
    const QByteArray bytes = englishPackBytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("assets/languages/en.json not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(corvel::LanguagePack::fromBytes(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadEnglishPack);

void BM_TranslateEveryText(benchmark::State &state)
{
    const QByteArray bytes = englishPackBytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("assets/languages/en.json not found");
        return;
    }
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    const corvel::LanguagePack english = corvel::LanguagePack::fromBytes(bytes);
    // A pack with no strings of its own: every lookup falls through to the fallback.
    corvel::LanguageScope scope(english.copyWith(QStringLiteral("de"), {}, corvel::PackStrings()),
                                english);
    const QStringList sources = english.strings.keys();
    for (auto _ : state)
        for (const QString &source : sources)
            benchmark::DoNotOptimize(corvel::TranslationContext::tr(source));
    state.SetItemsProcessed(state.iterations() * sources.size());
}
BENCHMARK(BM_TranslateEveryText);

} // namespace
