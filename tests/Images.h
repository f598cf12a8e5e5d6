// Bytes of the compiled files for the tests that damage copies of them: values written and read at an
// offset, and the checksum of the header made right again so that a fault behind it reaches the checks
// after it.
#pragma once

#include "text/CompiledFile.h"

#include <QByteArray>

#include <cstring>

template <typename T>
QByteArray Raw(T v) {
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
T At(const QByteArray& bytes, qsizetype offset) {
    T v;
    std::memcpy(&v, bytes.constData() + offset, sizeof v);
    return v;
}

/// Writes the checksum of the bytes after the 64-byte header into it (at 24 in the compiled readings, at
/// 48 in the context model).
inline void Reseal(QByteArray& bytes, qsizetype at) {
    const std::uint64_t sum = TCompiledFile::Checksum(reinterpret_cast<const unsigned char*>(bytes.constData()) + 64,
                                                      std::size_t(bytes.size() - 64));
    std::memcpy(bytes.data() + at, &sum, sizeof sum);
}
