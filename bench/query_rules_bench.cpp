// The rules that decide what a chat message asks for, on a short question and on a long
// message that none of them takes, and the calculator on a long expression.

#include "app/assistant/calculator.h"
#include "app/assistant/query_rules.h"
#include "app/core/ecma_regex.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using namespace Qt::StringLiterals;

const QString kQuestion = u"Что такое радио и кто его изобрёл?"_s;

// Whole sentences are added until the text has at least 4000 UTF-16 units, so it ends slightly
// above that and never in mid-sentence.
QString longMessage()
{
    QString text;
    while (text.size() < 4000)
        text += u"Сегодня я долго думал о том, как устроен мир, и решил написать тебе. "_s;
    return text;
}

void allRulesOnAQuestion(benchmark::State &state)
{
    for (auto _ : state) {
        // The rules below work on the restored text, not on the raw question, so the layout step
        // is run once per message and its cost is included.
        const QString text = corvel::restoreRussianLayout(kQuestion);
        benchmark::DoNotOptimize(corvel::calculate(text));
        benchmark::DoNotOptimize(corvel::canAutoSearch(text));
        benchmark::DoNotOptimize(corvel::wikipediaQuery(text));
        benchmark::DoNotOptimize(corvel::referenceFallbackQuery(text));
        benchmark::DoNotOptimize(corvel::codingReferenceQuery(text));
    }
}
BENCHMARK(allRulesOnAQuestion);

// The set of rules differs from the short question's: wikipediaQuery is not called here, so the
// two timings are not a pure comparison of length.
void allRulesOnALongMessage(benchmark::State &state)
{
    const QString message = longMessage();
    for (auto _ : state) {
        const QString text = corvel::restoreRussianLayout(message);
        benchmark::DoNotOptimize(corvel::calculate(text));
        benchmark::DoNotOptimize(corvel::canAutoSearch(text));
        benchmark::DoNotOptimize(corvel::referenceFallbackQuery(text));
        benchmark::DoNotOptimize(corvel::codingReferenceQuery(text));
    }
    // QString holds UTF-16, two bytes per unit, hence the factor of 2.
    state.SetBytesProcessed(state.iterations() * message.size() * 2);
}
BENCHMARK(allRulesOnALongMessage);

void calculatorOnALongExpression(benchmark::State &state)
{
    QString expression = u"= (1.5"_s;
    // Starting from 6 characters and adding 8 at a time, the loop stops at 110 after 13 rounds,
    // and the bracket makes 111. Each round adds 2*9/4 = 4.5, so the expression comes to 60.
    while (expression.size() < 110)
        expression += u"+2*3^2/4"_s;
    expression += u")"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(corvel::calculate(expression));
}
BENCHMARK(calculatorOnALongExpression);

void translatingAPattern(benchmark::State &state)
{
    for (auto _ : state) {
        // Just the translation of the pattern is timed; nothing is matched against it. The raw
        // literal keeps the backslashes as the pattern needs them.
        benchmark::DoNotOptimize(corvel::EcmaRegex::translate(
            uR"(^(?:(?:а\s+|что,?\s+)?если|(?:так\s+)?что (?:же )?это такое|давай|и что|а дальше|what if|go ahead)[?!.…\s]*$)",
            corvel::EcmaRegex::Flag::CaseInsensitive));
    }
}
BENCHMARK(translatingAPattern);

} // namespace
