#pragma once

// How the program reads its arguments and what a later start does with them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace corvel::runner {

inline constexpr int kMaxArgumentUnits = 32767;
inline constexpr qsizetype kMinModelPathBytes = 7;
inline constexpr qsizetype kMaxModelPathBytes = 32768;

// One raw argument as the application receives it: valid UTF-8 is kept (cut after 32,767
// UTF-16 units); anything that is not valid UTF-8, or that the cut leaves with half a
// surrogate pair, becomes the empty string. An empty result still counts as an argument.
QByteArray argumentUtf8(const QByteArray &raw);

// The arguments after the program's own name.
std::vector<QByteArray> commandLineUtf8(int argc, char **argv);

// A model file by name: 7..32,768 bytes whose last 7, with A-Z folded, are ".corvel".
bool isModelFileArgument(const QByteArray &argument);

enum class SecondStart
{
    raiseRunning,
    handOffModel,
    exitAtOnce
};
SecondStart secondStartAction(const std::vector<QByteArray> &arguments);

} // namespace corvel::runner
