/*
 * Gives the batch converter its files, through POSIX calls. TInput reads a file or standard input
 * once as the bytes arrive, then again from the start after each Rewind. A regular file is read
 * again from itself with pread. A pipe or device has its first reading copied into 2 MiB memory
 * blocks, which move to an unnamed temporary file once they pass 16 MiB. TOutput writes to
 * standard output, straight to a device or pipe, or to a hidden temporary file beside the target
 * that Commit renames over it and Abandon removes. The signal handler reads the temporary path
 * from two globals that TOutput sets, so an ending signal removes the file before the process
 * dies.
 */
#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A stream's first reading stays in memory up to this size, and goes to a temporary file beyond it.
constexpr std::size_t kKeepInMemory = std::size_t(16) << 20;
// Each block in memory has this size, so with 16 MiB kept in memory at most eight blocks are made
// before the reading moves to a temporary file.
constexpr std::size_t kKeptBlock = std::size_t(2) << 20;

// The temporary output file, for the signal handler.
char temporaryPath[4096];
// Set only after temporaryPath holds the whole path with its terminator, so the handler never sees
// a half-copied name; volatile sig_atomic_t lets the handler read it.
volatile std::sig_atomic_t haveTemporary = 0;

// Handler of each ending signal: it removes the noted temporary file, puts back the default action
// and raises the signal again, so the process still ends by that signal and its parent sees it so.
extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (haveTemporary)
        ::unlink(temporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// The signals that end the program and that it catches to remove its temporary file first.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGXFSZ, SIGXCPU,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

/// Holds the ending signals back while it lives, so that a file is never made without the handler
/// knowing it.
class TSignalsHeld {
public:
    // Blocks every ending signal and saves the mask that was in force; a signal that arrives
    // meanwhile stays pending.
    TSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals)
            sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &before);
    }
    // Restoring the saved mask delivers any pending ending signal only now, when the handler can
    // already see the noted file.
    ~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t before;
};

// Copies the path into the fixed buffer that the handler reads, then raises the flag; a path too
// long for the buffer with its terminator is not noted.
void NoteTemporary(const std::string& path) {
    if (path.size() >= sizeof temporaryPath)
        return;
    std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
    haveTemporary = 1;
}

// Called once the temporary file has been removed or renamed, so a later signal does not unlink
// its old name.
void ForgetTemporary() {
    haveTemporary = 0;
}

// umask can only be read by setting it, so it is set to 0 and put straight back; with mask 022
// this returns 022.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// An unset or empty TMPDIR falls back to /tmp.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

} // namespace

std::string SystemReason(int error) {
    return std::strerror(error);
}

void InstallSignalHandlers() {
    // With SIGPIPE ignored, a write to a pipe whose reader is gone fails with EPIPE, which
    // TOutput::Write turns into TBrokenPipe.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
}

namespace {
// Which of descriptors 0, 1 and 2 were found closed at start; written only by
// OpenClosedStandardStreams.
bool closedAtStart[3] = {false, false, false};
}

void OpenClosedStandardStreams() {
    for (int fd = 0; fd < 3; ++fd) {
        // F_GETFD fails with EBADF only on a closed descriptor; any other result leaves the
        // descriptor as it is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closedAtStart[fd] = true;
        // open takes the lowest free descriptor, which is fd itself when every lower one is open,
        // and dup2 moves it there otherwise; standard input gets /dev/null for reading, the others
        // for writing.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Descriptors outside 0 to 2 count as open.
bool StandardStreamClosed(int fd) {
    return fd >= 0 && fd < 3 && closedAtStart[fd];
}

std::string ReadSmallFile(const std::string& path, std::size_t limit, const std::string& what) {
    const auto fail = [&](const std::string& why) { return TCliError(1, path + ": " + why); };
    // limit >> 20 is the limit in whole MiB: a limit of 64 MiB gives "larger than 64 MiB".
    const std::string tooLarge =
        "larger than " + std::to_string(limit >> 20) + " MiB, too large for " + what;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TCliError(1, "cannot open " + path + ": " + SystemReason(errno));
    // Closes fd on every way out, the throws included.
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // A regular file's size is checked before any byte is read; a device or pipe gives no size, so
    // the loop checks the running total instead.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && std::size_t(status.st_size) > limit)
        throw fail(tooLarge);
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw TCliError(1, "cannot read " + path + ": " + SystemReason(errno));
        if (n == 0)
            return text;
        // Refused as soon as the total would pass limit, so no more than limit bytes are ever
        // held.
        if (text.size() + std::size_t(n) > limit)
            throw fail(tooLarge);
        text.append(block, std::size_t(n));
    }
}

// Restores the default action of SIGPIPE, which InstallSignalHandlers set to ignore, and raises
// it; the _Exit with 128 plus the signal number, the shell's status for such an end, runs only if
// the raise returns.
void EndByBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

// stat follows symbolic links, so a link and its target give one identity; a path that cannot be
// stat'ed gives an unknown identity, which equals nothing.
TFileId IdOfPath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, true, S_ISREG(status.st_mode), S_ISDIR(status.st_mode)};
}

TFileId IdOfDescriptor(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, true, S_ISREG(status.st_mode), S_ISDIR(status.st_mode)};
}

// ---- TInput

TInput::TInput(const std::string& name) {
    // For "-" the descriptor is standard input itself, which is not owned and so never closed
    // here.
    if (name == "-") {
        shownName = "standard input";
        fd = 0;
    } else {
        shownName = name;
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw TCliError(1, "cannot open " + name + ": " + SystemReason(errno));
        ownsFd = true;
    }
    struct stat status {};
    // Only a regular file is read again from itself; a pipe, terminal or device stays not
    // seekable, and its first reading is kept.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // The current offset, not 0: a standard input redirected from a file at a later offset is
        // read again from where it began.
        start = ::lseek(fd, 0, SEEK_CUR);
        seekable = start >= 0;
        if (!seekable)
            start = 0;
        // The stamp that every later CheckUnchanged compares with.
        opened = Stamp();
    }
}

bool TInput::TStamp::operator==(const TStamp& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return size == other.size && same(modified, other.modified);
}

TInput::TStamp TInput::Stamp() const {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw TCliError(1, "cannot read " + shownName + ": " + SystemReason(errno));
    return {status.st_size, status.st_mtim};
}

// The file is read more than once and must be the same each time: a writer in between would make the
// check of its text and its conversion see different bytes. A file removed from its folder keeps its
// bytes and reads the same.
void TInput::CheckUnchanged(const char* consequence) const {
    // A non-seekable input has nothing to check, since its later readings come from what was kept.
    if (seekable && !(Stamp() == opened))
        throw TCliError(1, shownName + " changed while it was read" + consequence);
}

TInput::~TInput() {
    if (ownsFd)
        ::close(fd);
    if (keptFd >= 0)
        ::close(keptFd);
}

// Grows buffer first so that ReadSome writes straight into its end, then cuts it back to the bytes
// that came: with 100 bytes asked and 40 left, buffer ends 40 longer and 40 is returned.
std::size_t TInput::Read(TByteBuffer& buffer, std::size_t count) {
    const std::size_t used = buffer.Size();
    buffer.Reserve(used + count);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = ReadSome(buffer.Data() + used + got, count - got);
        if (n == 0)
            break;
        got += n;
    }
    buffer.Resize(used + got);
    return got;
}

std::size_t TInput::ReadSome(char* to, std::size_t count) {
    // The first reading takes whatever the descriptor gives and counts it in size, which bounds
    // every later reading.
    if (firstReading) {
        ssize_t n;
        do
            n = ::read(fd, to, count);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throw TCliError(1, "cannot read " + shownName + ": " + SystemReason(errno));
        // A seekable file can be read again from itself, so only a stream's bytes are kept.
        if (!seekable)
            Keep(to, std::size_t(n));
        size += std::size_t(n);
        return std::size_t(n);
    }
    // Later readings never pass the first one's end, even if the file grew: with size 1000 and
    // position 900, at most 100 bytes come.
    const std::size_t n = std::min(count, size - position);
    if (n == 0) {
        // At the end of a later reading the file is checked once more, so a change after its last
        // bytes is still caught.
        CheckUnchanged("");
        return 0;
    }
    if (seekable || keptFd >= 0) {
        const int from = seekable ? fd : keptFd;
        // A seekable file is read at start plus position; the kept file always starts at offset 0.
        const off_t at = (seekable ? start : 0) + off_t(position);
        ssize_t got;
        do
            got = ::pread(from, to, n, at);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            throw TCliError(1, "cannot read " + shownName + ": " + SystemReason(errno));
        // No bytes where the first reading found some: the file was truncated.
        if (got == 0)
            throw TCliError(1, shownName + " changed while it was read");
        // A writer shows in the file's stamp (which moves before the bytes do): nothing read after it
        // is converted.
        CheckUnchanged("");
        position += std::size_t(got);
        return std::size_t(got);
    }
    // From the kept blocks, as far as the block of the position goes.
    const std::size_t blockSize = kept.front()->Size();
    const std::size_t inBlock = std::min(n, blockSize - position % blockSize);
    std::memcpy(to, kept[position / blockSize]->Data() + position % blockSize, inBlock);
    position += inBlock;
    return inBlock;
}

void TInput::Keep(const char* data, std::size_t count) {
    // Bytes go to memory while no temporary file exists and the total stays within kKeepInMemory;
    // once a temporary file exists, every later byte goes there.
    if (keptFd < 0 && size + count <= kKeepInMemory) {
        // size counts the bytes kept before these
        for (std::size_t done = 0; done < count;) {
            const std::size_t at = size + done;
            // A new block is added exactly when the write position reaches the end of the last
            // one.
            if (kept.empty() || at == kept.size() * kept.front()->Size())
                kept.push_back(std::make_unique<TPages>(kKeptBlock));
            const std::size_t blockSize = kept.front()->Size();
            const std::size_t n = std::min(count - done, blockSize - at % blockSize);
            std::memcpy(kept[at / blockSize]->Data() + at % blockSize, data + done, n);
            done += n;
        }
        return;
    }
    const auto fail = [&](int error) {
        return TCliError(1,
                         "cannot keep " + shownName + " aside in a temporary file: " + SystemReason(error));
    };
    const auto writeAll = [&](const char* from, std::size_t n) {
        while (n > 0) {
            const ssize_t done = ::write(keptFd, from, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                throw fail(errno);
            from += done;
            n -= std::size_t(done);
        }
    };
    // Past the limit for the first time: the temporary file is made and its name removed at once,
    // so it disappears with its descriptor. The bytes kept so far are written into it in order,
    // then the memory blocks are freed.
    if (keptFd < 0) {
        std::string name = TemporaryFolder() + "/morvane-convert-XXXXXX";
        keptFd = ::mkstemp(name.data());
        if (keptFd < 0)
            throw fail(errno);
        ::unlink(name.c_str());
        for (std::size_t done = 0; done < size;) {
            const std::size_t blockSize = kept.front()->Size();
            const std::size_t n = std::min(size - done, blockSize);
            writeAll(kept[done / blockSize]->Data(), n);
            done += n;
        }
        kept.clear();
    }
    // The new bytes follow, so the file holds the whole first reading from offset 0.
    writeAll(data, count);
}

// A regular file that changed since it was opened is refused before any of it is read again; for a
// stream, only the switch to the kept bytes happens.
void TInput::Rewind() {
    CheckUnchanged("; nothing written for this file");
    firstReading = false;
    position = 0;
}

// ---- TOutput

TOutput::TOutput(const std::string& target) {
    // Standard output keeps fd 1 and no path, so Commit and Abandon do nothing for it.
    if (target.empty()) {
        shownName = "standard output";
        return;
    }
    shownName = target;
    if (const TFileId id = IdOfPath(target); id.known && !id.regular) {
        // A device or a pipe is written as it is: there is no file to put in its place.
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            throw TCliError(1, "cannot open " + target + ": " + SystemReason(errno));
        direct = true;
        return;
    }
    // The new file takes the place of one that the user may write, as the shell's ">" would write it.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
        throw TCliError(1, "cannot write " + target + ": " + SystemReason(errno));
    const std::size_t slash = target.rfind('/');
    // Folder and base name: "out.txt" gives "." and "out.txt", "/x" gives "/" and "x", "a/b.txt"
    // gives "a" and "b.txt". The temporary file, such as "./.out.txt.XXXXXX", lies in the target's
    // folder, so the rename stays within one file system.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    folderName = folder;
    path = folder + "/." + base + ".XXXXXX";
    const TSignalsHeld held; // between the file's making and the handler's knowing it
    // mkstemp replaces the six X with a unique name and creates the file with mode 0600; Commit
    // sets the final mode.
    fd = ::mkstemp(path.data());
    if (fd < 0) {
        const int error = errno;
        // Cleared so that ReplacesFile, Commit and Abandon see no temporary file.
        path.clear();
        throw TCliError(1, "cannot create a temporary file beside " + target + ": " + SystemReason(error));
    }
    NoteTemporary(path);
}

// An output that was never committed is abandoned, so an exception leaves the target as it was; a
// device or pipe opened directly is closed here.
TOutput::~TOutput() {
    Abandon();
    if (direct)
        ::close(fd);
}

// Loops until every byte is written, since write may take fewer; EPIPE comes from a pipe whose
// reader closed, SIGPIPE being ignored.
void TOutput::Write(const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, data, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            if (errno == EPIPE)
                throw TBrokenPipe();
            throw TWriteError(1, "cannot write " + shownName + ": " + SystemReason(errno));
        }
        data += done;
        count -= std::size_t(done);
    }
}

void TOutput::Commit() {
    // A device or pipe is only closed, and the result of close is checked.
    if (direct) {
        direct = false;
        const int closing = ::close(fd);
        fd = -1;
        if (closing != 0)
            throw TWriteError(1, "cannot write " + shownName + ": " + SystemReason(errno));
        return;
    }
    // Standard output, or a file already committed or abandoned: nothing to put in place.
    if (path.empty())
        return;
    // Each failure removes the temporary file before the error goes up, so the target stays as it
    // was.
    const auto fail = [&](const std::string& what, int error) {
        Abandon();
        return TWriteError(1, what + shownName + ": " + SystemReason(error));
    };
    // The new file gets the mode of the file it replaces, or that of a newly created file.
    struct stat status {};
    const mode_t mode =
        ::stat(shownName.c_str(), &status) == 0 ? status.st_mode & 07777 : 0666 & ~CurrentUmask();
    if (::fchmod(fd, mode) != 0)
        throw fail("cannot set the mode of ", errno);
    // On the disk before it takes the old file's place, so that a crash leaves one or the other whole.
    if (::fsync(fd) != 0)
        throw fail("cannot write ", errno);
    const int closing = ::close(fd);
    fd = -1;
    if (closing != 0)
        throw fail("cannot write ", errno);
    // rename replaces the target in one step: a reader sees the old file or the new one, never a
    // mix.
    if (::rename(path.c_str(), shownName.c_str()) != 0)
        throw fail("cannot put the new file in place of ", errno);
    // The temporary name no longer exists after the rename, so the handler must not unlink it.
    ForgetTemporary();
    path.clear();
    // The rename itself on the disk too.
    if (const int folder = ::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Does nothing once path is cleared, after Commit or an earlier Abandon; otherwise it closes the
// file, removes it and clears the handler's note.
void TOutput::Abandon() noexcept {
    if (path.empty())
        return;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    ::unlink(path.c_str());
    ForgetTemporary();
    path.clear();
}
