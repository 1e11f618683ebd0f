#include "app/core/posix_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel::posix {

[[noreturn]] void ioFail(const QString &path, int error)
{
    throw IoError(path.toStdString(), std::strerror(error));
}

int openOrFail(const QString &path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ioFail(path, errno);
    return fd;
}

qint64 readSome(int fd, char *buffer, qint64 max, const QString &path)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(max));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            ioFail(path, errno);
    }
}

void writeAll(int fd, const char *data, qint64 size, const QString &path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ioFail(path, errno);
        }
        data += n;
        size -= n;
    }
}

void syncFd(int fd, const QString &path)
{
    if (::fsync(fd) != 0)
        ioFail(path, errno);
}

void syncFolder(const QString &folder)
{
    Fd fd(openOrFail(folder, O_RDONLY | O_DIRECTORY));
    syncFd(fd.get(), folder);
}

QByteArray readRegularFile(const QString &path, qint64 cap)
{
    Fd fd(openOrFail(path, O_RDONLY | O_NONBLOCK));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        ioFail(path, errno);
    if (!S_ISREG(st.st_mode))
        throw IoError(path.toStdString(), "Not a regular file");
    if (st.st_size > cap)
        throw FileTooLarge();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = readSome(fd.get(), buffer, sizeof buffer, path);
        if (n == 0)
            break;
        if (out.size() + n > cap)
            throw FileTooLarge();
        out.append(buffer, static_cast<qsizetype>(n));
    }
    return out;
}

} // namespace corvel::posix
