#pragma once

// Sample texts for the model benchmarks: Russian and English prose of the kind users type.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvel::bench {

inline const char16_t *const sampleSentences[] = {
    u"Как настроить резервное копирование документов на внешний диск? ",
    u"Объясни, чем отличается оперативная память от постоянной, простыми словами. ",
    u"Напиши короткое письмо коллеге о переносе встречи на четверг. ",
    u"Сколько времени нужно, чтобы выучить основы программирования на C++? ",
    u"Помоги составить список покупок на неделю для семьи из четырёх человек. ",
    u"Почему небо голубое, а закат бывает красным и оранжевым? ",
    u"Please summarise the main points of the meeting notes in three lines. ",
    u"Какие книги стоит прочитать, чтобы лучше понимать историю России? ",
};

// count UTF-16 units of sentence words in a seeded random order, so that merges learned
// from one seed do not simply memorise the text of another.
inline std::u16string sampleText(std::size_t count, std::uint64_t seed = 0)
{
    std::vector<std::u16string> words;
    for (const char16_t *sentence : sampleSentences) {
        std::u16string_view rest(sentence);
        while (!rest.empty()) {
            const auto space = rest.find(u' ');
            const auto end = space == rest.npos ? rest.size() : space + 1;
            words.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
    }
    std::mt19937_64 rng(seed);
    std::u16string text;
    while (text.size() < count)
        text += words[rng() % words.size()];
    text.resize(count);
    return text;
}

inline std::u16string sampleDialogue(std::size_t count, std::uint64_t seed = 0)
{
    std::u16string text;
    for (std::size_t turn = 0; text.size() < count; ++turn) {
        text += turn % 2 == 0 ? u"Пользователь: " : u"Помощник: ";
        text += sampleText(120 + (turn * 37) % 200, seed * 1000 + turn);
        text += u"\n";
    }
    text.resize(count);
    return text;
}

} // namespace corvel::bench
