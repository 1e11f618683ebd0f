/*
 * Turns POSIX open, read, write and fsync failures into IoError with the path and the system's
 * error text. The whole-file copy and the capped read both get their source from openRegularFile,
 * then call readSome until it returns 0. Functions that return a raw descriptor hand its ownership
 * to the caller, which holds it in an Fd so that a later throw still closes it.
 */
#include "app/core/posix_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace corvel::posix {

[[noreturn]] void ioFail(const QString &path, int error)
{
    throw IoError(path.toStdString(), std::strerror(error));
}

int openOrFail(const QString &path, int flags, mode_t mode)
{
    int fd;
    do {
        // O_CLOEXEC is added to whatever flags the caller gives, so that a program started through
        // exec does not inherit the descriptor.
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
        // A write may take only part of the data: if 60 of 100 bytes go out, the next round starts
        // 60 bytes further on with 40 left.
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

int openRegularFile(const QString &path, struct stat *info)
{
    Fd fd(openOrFail(path, O_RDONLY | O_NONBLOCK));
    struct stat st;
    // The status comes from the open descriptor, not the path, so the file checked is the one that
    // will be read even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        ioFail(path, errno);
    if (!S_ISREG(st.st_mode))
        throw IoError(path.toStdString(), "Not a regular file");
    if (info)
        *info = st;
    return fd.release();
}

void copyRegularFile(const QString &from, const QString &to, int createFlags, mode_t mode)
{
    Fd source(openRegularFile(from));
    Fd target(openOrFail(to, O_WRONLY | createFlags, mode));
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const qint64 n = readSome(source.get(), buffer.data(), qint64(buffer.size()), from);
        if (n == 0)
            break;
        writeAll(target.get(), buffer.data(), n, to);
    }
    syncFd(target.get(), to);
    // Closed explicitly because the destructor of Fd ignores a close error, while this call throws
    // it.
    target.close(to);
}

QByteArray readRegularFile(const QString &path, qint64 cap)
{
    struct stat st;
    Fd fd(openRegularFile(path, &st));
    if (st.st_size > cap)
        throw FileTooLarge();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = readSome(fd.get(), buffer, sizeof buffer, path);
        if (n == 0)
            break;
        // The size checked above may be outdated by now, so the cap is tested before each append:
        // with a cap of 100 and 90 bytes held, 10 more pass and 11 throw.
        if (out.size() + n > cap)
            throw FileTooLarge();
        out.append(buffer, static_cast<qsizetype>(n));
    }
    return out;
}

} // namespace corvel::posix
