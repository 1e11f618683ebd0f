#pragma once

// UTF-8 conversions with defined answers for broken input: an unpaired surrogate becomes
// U+FFFD when encoding (QString::toUtf8 would write '?'), and each malformed sequence becomes
// one U+FFFD when decoding (the "maximal subpart" rule), so nothing here ever fails.

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace corvel::utf8 {

std::string encode(QStringView text);
QString decode(std::string_view bytes);

} // namespace corvel::utf8
