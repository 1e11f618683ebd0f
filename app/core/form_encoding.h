#pragma once

// HTML form encoding of query parameters (application/x-www-form-urlencoded): UTF-8 bytes,
// a space as "+", every byte outside the unreserved set as an upper-case "%XX" escape. Our own
// because QUrlQuery leaves "+" and "&" ambiguous. Decoding is lenient and never fails: an
// escape that is not two hex digits stays as written and broken UTF-8 becomes U+FFFD.

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

QString formEncode(QStringView value);
QString formDecode(QStringView encoded);

// The decoded value of the first parameter of a query (without its "?") whose decoded name is
// `name`; a parameter without "=" has the empty value. Nothing when no parameter has the name.
std::optional<QString> formQueryValue(QStringView query, QStringView name);

} // namespace corvel
