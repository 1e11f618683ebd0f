/*
 * Draws 16 random bytes from the kernel and spells them as hex, and tests a text for that same
 * form.
 */
#include "app/core/ids.h"

#include "base/errors.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace corvel {

QString newId()
{
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest until all 16 are in.
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw IoError("getrandom", std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString id(32, Qt::Uninitialized);
    // High half first: byte 0xA7 becomes "a7".
    for (int i = 0; i < 16; ++i) {
        id[2 * i] = QChar(hex[bytes[i] >> 4]);
        id[2 * i + 1] = QChar(hex[bytes[i] & 0xF]);
    }
    return id;
}

bool isValidId(QStringView id)
{
    if (id.size() != 32)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

} // namespace corvel
