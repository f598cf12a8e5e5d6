// The compiled readings: one binary file that holds, in sections, the word table over the built-in
// dictionary list, its readings for characters alone, and the context model, made at build time by
// tools/morvane-compile from their text sources and used where it lies, mapped into memory.
//
// The format, little-endian, every section at a multiple of 64 bytes (padding is zero):
//
//     header, 64 bytes:
//       0  magic      8 bytes "MVREADS\n"
//       8  version    u32  2
//      12  sections   u32  S, at most kMostSections
//      16  size       u64  the file's length in bytes
//      24  checksum   u64  sum over the 64-bit words w[i] after the header of w[i] * (2i + 1), mod 2^64
//      32  zero       32 bytes
//     section table   S x (u32 id, u32 zero, u64 offset, u64 size), offsets ascending, ids distinct
//     sections        each at its offset, which is a multiple of 64; what is in one is its reader's
//
// A file that is not whole (truncated, damaged, foreign, of another version) is an error naming the
// file and the fault before any section is used.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QFile;

/// A compiled file that cannot be used; the message names the file and what is wrong with it.
class TCompiledFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCompiledFile {
public:
    static constexpr std::uint32_t kVersion = 2;
    /// The context model's section: a model file's image (ContextModel.h). The word table's sections are
    /// TWordDictionary's (WordDictionary.h), numbered below it.
    static constexpr std::uint32_t kModelSection = 32;
    static constexpr std::uint32_t kMostSections = 64;

    /// The file at path, mapped and checked: header, section table, length and checksum. Throws
    /// TCompiledFileError.
    explicit TCompiledFile(const std::string& path);
    /// An image made here (Make), used as it is; name stands for the file in messages.
    TCompiledFile(std::vector<std::uint64_t> image, std::string name);
    ~TCompiledFile();
    TCompiledFile(const TCompiledFile&) = delete;
    TCompiledFile& operator=(const TCompiledFile&) = delete;

    /// Where the programs find the compiled readings: share/morvane/readings.bin (DataFiles.h).
    static std::string DefaultPath();

    /// The bytes of the section with this id; empty when there is none.
    std::span<const unsigned char> Section(std::uint32_t id) const;
    /// The file's path, or the name of an image, for messages.
    const std::string& Name() const { return name; }

    /// A file of these sections (id, bytes), in this order.
    static std::vector<std::uint64_t> Make(const std::vector<std::pair<std::uint32_t, std::string_view>>& sections);
    /// The checksum of the header: the 64-bit little-endian words of bytes (a multiple of 8 long),
    /// each times its odd weight 2i + 1, summed mod 2^64.
    static std::uint64_t Checksum(const unsigned char* bytes, std::size_t size);

private:
    void Read(const unsigned char* bytes, std::uint64_t size, bool check);

    std::string name;
    std::unique_ptr<QFile> file;
    std::vector<std::uint64_t> image;
    struct TEntry {
        std::uint32_t id;
        std::span<const unsigned char> bytes;
    };
    std::vector<TEntry> sections;
};
