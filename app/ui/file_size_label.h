#pragma once

// A byte count written for people: "512 Б", "1.5 КБ", "25.0 МБ". The unit words are the same
// in every language.

#include <QString>

#include <cstdint>

namespace corvel {

// `bytes` is not negative. Tenths are rounded half up in integer arithmetic, so 1280 bytes
// give "1.3 КБ" (a binary fraction would land on either side of the half).
QString fileSizeLabel(std::int64_t bytes);

} // namespace corvel
