// Files opened the way the program needs them, closed when the stream goes out of scope.
#pragma once

#include "text/AnsiText.h"

#include <QString>

#include <chrono>
#include <cstddef>

class TFileStream {
public:
    enum TMode {
        /// Creates the file or truncates it, held exclusively while open (other lockers are kept out). A
        /// regular file, or a device that takes what is written (/dev/null, /dev/full): a folder, a named
        /// pipe, a socket or a block device is refused.
        Create,
        /// Opens the file for reading while other writers that lock it are kept out. A regular file only:
        /// anything else (a named pipe, a device) is refused.
        OpenReadDenyWrite,
    };

    /// How long opening waits for a lock that another program holds (two starts write the same file at
    /// once; each holds it for a moment). A lock held longer is an error.
    static constexpr std::chrono::milliseconds kLockWait{5000};
    /// Sets that wait (tests make it short).
    static void SetLockWait(std::chrono::milliseconds wait);

    /// Throws EFCreateError or EFOpenError with the path and the system's text for the error (or the kind
    /// of a path that is not a file to open, e.g. "Is a named pipe").
    TFileStream(const QString& path, TMode mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    /// Writes all of count bytes; throws EWriteError when the write falls short (a full disk).
    void WriteBuffer(const char* data, std::size_t count);
    /// Reads the whole file; throws EOutOfMemory when memory runs out, EReadError on a read error.
    AnsiString ReadAll();
    /// Closes the file, reporting a failed close of a written file as EWriteError.
    void Close();

private:
    int fd = -1;
    bool written = false;
};
