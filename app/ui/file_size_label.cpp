#include "app/ui/file_size_label.h"

namespace corvel {

namespace {

constexpr std::int64_t kKibi = 1024;
constexpr std::int64_t kMebi = 1024 * 1024;

QString tenths(std::int64_t bytes, std::int64_t unit, const char *word)
{
    // Library files stay far below the range where bytes * 10 could overflow; the guard
    // keeps a corrupt size from wrapping.
    const std::int64_t count =
        bytes > INT64_MAX / 10 - unit ? bytes / unit * 10 : (bytes * 10 + unit / 2) / unit;
    return QStringLiteral("%1.%2 %3").arg(count / 10).arg(count % 10).arg(QString::fromUtf8(word));
}

} // namespace

QString fileSizeLabel(std::int64_t bytes)
{
    if (bytes < kKibi)
        return QStringLiteral("%1 Б").arg(bytes < 0 ? 0 : bytes);
    if (bytes < kMebi)
        return tenths(bytes, kKibi, "КБ");
    return tenths(bytes, kMebi, "МБ");
}

} // namespace corvel
