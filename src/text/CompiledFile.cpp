/*
 * Reads and checks the compiled readings, either from a file mapped into memory or from an image
 * built in memory, and builds such images. Both constructors pass their bytes to Read. Read checks
 * the header, version, stated length, section count and table bounds, and for files also length
 * alignment and checksum. It then records each section as a span into those bytes, valid while the
 * object holds the mapping or the image. Make writes the same layout with its checksum, so its
 * result reads back through the image constructor.
 */
#include "text/CompiledFile.h"

#include "text/DataFiles.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cstring>

// Header and table fields are copied into native integers with no byte swapping, so only a
// little-endian host reads them correctly.
static_assert(std::endian::native == std::endian::little, "the compiled file is little-endian and used as it lies");

namespace {

constexpr char kMagic[8] = {'M', 'V', 'R', 'E', 'A', 'D', 'S', '\n'};
// Each table entry is 24 bytes: id at 0, four zero bytes, offset at 8 and length at 16.
constexpr std::size_t kHeader = 64, kEntry = 24;

// Copying through memcpy reads fields at any alignment, which a pointer cast would not allow.
template <typename T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Rounds up to a multiple of 64: 100 gives 128, 64 stays 64, 0 stays 0.
std::uint64_t Padded(std::uint64_t bytes) {
    return (bytes + 63) / 64 * 64;
}

} // namespace

TCompiledFile::TCompiledFile(const std::string& path) : name(path), file(std::make_unique<QFile>(QString::fromStdString(path))) {
    if (!file->open(QIODevice::ReadOnly))
        throw TCompiledFileError(path + ": cannot read the compiled readings: " + file->errorString().toStdString());
    if (file->isSequential())
        throw TCompiledFileError(path + ": not compiled readings: not a regular file");
    const std::uint64_t size = std::uint64_t(file->size());
    // A file shorter than the header is not mapped, and Read rejects its size before touching the
    // null pointer.
    const unsigned char* bytes = size < kHeader ? nullptr : file->map(0, qint64(size));
    if (size >= kHeader && !bytes)
        throw TCompiledFileError(path + ": cannot map the compiled readings into memory: " +
                                 file->errorString().toStdString());
    file->close(); // the mapping stays until the QFile goes
    Read(bytes, size, true);
}

TCompiledFile::TCompiledFile(std::vector<std::uint64_t> image, std::string name)
    : name(std::move(name)), image(std::move(image)) {
    // With check false, the length alignment and checksum are not verified: an image from Make is
    // taken as written.
    Read(reinterpret_cast<const unsigned char*>(this->image.data()), this->image.size() * 8, false);
}

TCompiledFile::~TCompiledFile() = default;

std::string TCompiledFile::DefaultPath() {
    return DataFiles::Path("readings.bin");
}

void TCompiledFile::Read(const unsigned char* bytes, std::uint64_t size, bool check) {
    // fail builds the error rather than throwing it, so each check throws with the name prefixed.
    const auto fail = [&](const std::string& what) { return TCompiledFileError(name + ": " + what); };
    if (size < kHeader)
        throw fail("not compiled readings: " + std::to_string(size) + " bytes, shorter than its header of " +
                   std::to_string(kHeader));
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        throw fail("not compiled readings: the file does not begin with their magic number");
    if (const std::uint32_t version = Load<std::uint32_t>(bytes + 8); version != kVersion)
        throw fail("the compiled readings' format is version " + std::to_string(version) + ", this program reads version " +
                   std::to_string(kVersion));
    const std::uint32_t count = Load<std::uint32_t>(bytes + 12);
    if (const std::uint64_t length = Load<std::uint64_t>(bytes + 16); length != size)
        throw fail("the file has " + std::to_string(size) + " bytes where its header says " + std::to_string(length) +
                   (size < length ? ": it is truncated" : ": bytes after its end"));
    // Bounding count first keeps count * kEntry small and the table search short.
    if (count > kMostSections)
        throw fail("the compiled readings have " + std::to_string(count) + " sections, more than " +
                   std::to_string(kMostSections));
    // For example, 3 sections take 72 bytes, padded to 128, so the table ends at byte 192.
    const std::uint64_t tableEnd = kHeader + Padded(std::uint64_t(count) * kEntry);
    if (tableEnd > size)
        throw fail("the section table goes beyond the end of the file");
    if (check && size % 8 != 0)
        throw fail("the file's length is not a multiple of 8 bytes");
    // The checksum covers everything after the header, including the table, but none of the
    // header's own fields.
    if (check && Checksum(bytes + kHeader, size - kHeader) != Load<std::uint64_t>(bytes + 24))
        throw fail("the compiled readings are damaged: their checksum does not match");
    std::uint64_t end = tableEnd;
    for (std::uint32_t s = 0; s < count; ++s) {
        const unsigned char* entry = bytes + kHeader + std::size_t(s) * kEntry;
        const std::uint32_t id = Load<std::uint32_t>(entry);
        const std::uint64_t offset = Load<std::uint64_t>(entry + 8), length = Load<std::uint64_t>(entry + 16);
        // Testing offset > size first keeps size - offset from wrapping, and comparing length
        // against it avoids overflow in offset + length; offset < end rejects overlap and
        // descending order.
        if (offset % 64 != 0 || offset < end || offset > size || length > size - offset)
            throw fail("section " + std::to_string(s) + " of the compiled readings lies outside the file or over another");
        if (std::any_of(sections.begin(), sections.end(), [&](const TEntry& e) { return e.id == id; }))
            throw fail("the compiled readings have section " + std::to_string(id) + " twice");
        sections.push_back({id, {bytes + offset, std::size_t(length)}});
        end = offset + length;
    }
}

std::span<const unsigned char> TCompiledFile::Section(std::uint32_t id) const {
    for (const TEntry& entry : sections)
        if (entry.id == id)
            return entry.bytes;
    return {};
}

std::vector<std::uint64_t> TCompiledFile::Make(const std::vector<std::pair<std::uint32_t, std::string_view>>& parts) {
    // The buffer starts zeroed, so reserved header bytes, entry gaps and table padding are all
    // zero.
    std::string out(kHeader + Padded(parts.size() * kEntry), '\0');
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    const std::uint32_t version = kVersion, count = std::uint32_t(parts.size());
    std::memcpy(out.data() + 8, &version, 4);
    std::memcpy(out.data() + 12, &count, 4);
    for (std::size_t s = 0; s < parts.size(); ++s) {
        // Each section starts at the current end, always a multiple of 64 because the header, the
        // table and every earlier section are padded to 64.
        const std::uint64_t offset = out.size(), length = parts[s].second.size();
        char* entry = out.data() + kHeader + s * kEntry;
        std::memcpy(entry, &parts[s].first, 4);
        std::memcpy(entry + 8, &offset, 8);
        std::memcpy(entry + 16, &length, 8);
        out.append(parts[s].second);
        out.append(std::size_t(Padded(out.size()) - out.size()), '\0');
    }
    const std::uint64_t size = out.size();
    std::memcpy(out.data() + 16, &size, 8);
    const std::uint64_t checksum =
        Checksum(reinterpret_cast<const unsigned char*>(out.data()) + kHeader, out.size() - kHeader);
    std::memcpy(out.data() + 24, &checksum, 8);
    // out.size() is a multiple of 64, so the bytes fill the words exactly.
    std::vector<std::uint64_t> words(out.size() / 8);
    std::memcpy(words.data(), out.data(), out.size());
    return words;
}

// Any trailing bytes past the last whole word are ignored, and the sum wraps mod 2^64; words a
// then b give a * 1 + b * 3.
std::uint64_t TCompiledFile::Checksum(const unsigned char* bytes, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0, n = size / 8; i < n; ++i)
        sum += Load<std::uint64_t>(bytes + 8 * i) * (2 * i + 1);
    return sum;
}
