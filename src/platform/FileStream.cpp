#include "FileStream.h"

#include "Errors.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::chrono::milliseconds& LockWait() {
    static std::chrono::milliseconds wait = TFileStream::kLockWait;
    return wait;
}

/// How often a lock held elsewhere is tried again.
constexpr std::chrono::milliseconds kLockRetry{10};

/// The kind of a path that is not opened in the mode (create or read), or nullptr for one that is.
const char* RefusedKind(mode_t kind, bool create) {
    if (S_ISREG(kind) || (create && S_ISCHR(kind)))
        return nullptr;
    if (S_ISDIR(kind))
        return "Is a directory";
    if (S_ISFIFO(kind))
        return "Is a named pipe";
    if (S_ISSOCK(kind))
        return "Is a socket";
    if (S_ISCHR(kind))
        return "Is a character device";
    return "Is a block device";
}

/// Takes the lock, waiting up to LockWait() for a holder elsewhere to let it go; 0 or the error.
int Lock(int fd, int operation) {
    const auto deadline = std::chrono::steady_clock::now() + LockWait();
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return 0;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return error;
        std::this_thread::sleep_for(kLockRetry);
    }
}

/// Opens the file at name into fd, ready for use; empty, or the reason why it is not.
std::string Open(const char* name, bool create, int& fd) {
    // What is at the path is looked at first: a named pipe opened for writing waits for a reader.
    struct stat info {};
    if (::stat(name, &info) == 0)
        if (const char* kind = RefusedKind(info.st_mode, create))
            return kind;
    // Opened without waiting for the other end of a pipe put in its place meanwhile, and looked at again.
    fd = ::open(name, (create ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (const char* kind = RefusedKind(info.st_mode, create))
        return kind;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::strerror(errno);
    // The file is locked before it is truncated, so a file in use elsewhere is never cut short.
    if (const int error = Lock(fd, create ? LOCK_EX : LOCK_SH))
        return std::strerror(error);
    if (create && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
        return std::strerror(errno);
    return {};
}

} // namespace

void TFileStream::SetLockWait(std::chrono::milliseconds wait) {
    LockWait() = wait;
}

TFileStream::TFileStream(const QString& path, TMode mode) {
    const std::string reason = Open(QFile::encodeName(path).constData(), mode == Create, fd);
    if (reason.empty())
        return;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (mode == Create)
        throw EFCreateError(path.toStdString(), reason);
    throw EFOpenError(path.toStdString(), reason);
}

TFileStream::~TFileStream() {
    if (fd >= 0)
        ::close(fd);
}

void TFileStream::WriteBuffer(const char* data, std::size_t count) {
    written = true;
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError();
        data += n;
        count -= std::size_t(n);
    }
}

AnsiString TFileStream::ReadAll() {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw EReadError();
    AnsiString text;
    try {
        text.reserve(std::size_t(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw EReadError();
            if (n == 0)
                return text;
            text.append(buffer, std::size_t(n));
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}

void TFileStream::Close() {
    if (fd < 0)
        return;
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0 && written)
        throw EWriteError();
}
