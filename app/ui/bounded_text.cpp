#include "app/ui/bounded_text.h"

namespace corvel {

QString clipToRoom(const QString &text, qsizetype room)
{
    if (room <= 0)
        return {};
    if (text.size() <= room)
        return text;
    qsizetype keep = room;
    // A high surrogate left without its low half would be a broken character.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

bool isTypedText(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first.isPrint() || first.isSurrogate();
}

QValidator::State LengthLimit::validate(QString &input, int &pos) const
{
    if (input.size() <= m_max)
        return Acceptable;
    // What was just put in ends at the cursor: cut as much of it as overflows.
    qsizetype end = qBound(qsizetype(0), qsizetype(pos), input.size());
    qsizetype start = qMax(qsizetype(0), end - (input.size() - m_max));
    if (start > 0 && input.at(start - 1).isHighSurrogate() && input.at(start).isLowSurrogate())
        --start;
    if (end - start < input.size() - m_max) {
        // The cursor stood elsewhere (text set from outside): keep the start, cut the end.
        input = clipToRoom(input, m_max);
        pos = int(qMin(qsizetype(pos), input.size()));
        return Acceptable;
    }
    input.remove(start, end - start);
    pos = int(start);
    return Acceptable;
}

} // namespace corvel
