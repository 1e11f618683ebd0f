/*
 * Turns raw program arguments into checked UTF-8 and picks what a later start does from their
 * number and form. A rejected argument stays in the list as an empty string, so a single
 * undecodable one leads to exitAtOnce, not to raiseRunning.
 */
#include "runner/command_line.h"

#include <QStringDecoder>

namespace corvel::runner {

QByteArray argumentUtf8(const QByteArray &raw)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, so hasError() means something
    // only after this line.
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        return {};
    if (text.size() > kMaxArgumentUnits) {
        text.truncate(kMaxArgumentUnits);
        // A cut inside a surrogate pair leaves a text that cannot be encoded strictly.
        if (text.back().isHighSurrogate())
            return {};
    }
    return text.toUtf8();
}

std::vector<QByteArray> commandLineUtf8(int argc, char **argv)
{
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argumentUtf8(QByteArray(argv[i])));
    return arguments;
}

bool isModelFileArgument(const QByteArray &argument)
{
    if (argument.size() < kMinModelPathBytes || argument.size() > kMaxModelPathBytes)
        return false;
    // "part.CORVEL" passes, and so does a bare ".corvel" of exactly 7 bytes.
    return argument.right(kMinModelPathBytes).toLower() == QByteArrayLiteral(".corvel");
}

SecondStart secondStartAction(const std::vector<QByteArray> &arguments)
{
    if (arguments.empty())
        return SecondStart::raiseRunning;
    if (arguments.size() == 1 && isModelFileArgument(arguments.front()))
        return SecondStart::handOffModel;
    return SecondStart::exitAtOnce;
}

} // namespace corvel::runner
