#pragma once

// Small POSIX file helpers that report failures as the exceptions of errors.h: a descriptor
// closed on every path out of a scope, reads and writes that retry on signals, syncs, and the
// capped whole-file read that every reader of a document uses.

#include "base/errors.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace corvel::posix {

// Throws IoError for the path with the system's text for the error number.
[[noreturn]] void ioFail(const QString &path, int error);

// A file descriptor closed on every path out of a scope.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Hands the descriptor over, no longer closing it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and reports the error that close can carry on some file systems.
    void close(const QString &path)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            ioFail(path, errno);
    }

private:
    int m_fd;
};

// open(2) with O_CLOEXEC, retried on EINTR; throws IoError on failure.
int openOrFail(const QString &path, int flags, mode_t mode = 0666);
// At most max bytes, 0 at the end; retried on EINTR.
qint64 readSome(int fd, char *buffer, qint64 max, const QString &path);
void writeAll(int fd, const char *data, qint64 size, const QString &path);
void syncFd(int fd, const QString &path);
// Makes a rename or a new directory entry durable.
void syncFolder(const QString &folder);

// Opens a regular file for reading (symbolic links followed), without blocking so that a FIFO
// or a device is refused rather than waited on; anything else throws IoError. `info`, when
// given, receives the file's status.
int openRegularFile(const QString &path, struct stat *info = nullptr);
// Copies the regular file `from` into `to`, opened write-only with `createFlags` and `mode`, in
// chunks, and syncs and closes it; failures throw, leaving whatever `to` holds by then.
void copyRegularFile(const QString &from, const QString &to, int createFlags, mode_t mode = 0666);

// The whole of a regular file (symbolic links followed), opened without blocking so that a
// FIFO or a device is refused rather than waited on, and never read past `cap` bytes: a
// larger file, or one that grows past the cap while it is read, throws FileTooLarge.
QByteArray readRegularFile(const QString &path, qint64 cap);

} // namespace corvel::posix
