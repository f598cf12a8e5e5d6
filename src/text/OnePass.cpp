#include "text/OnePass.h"

#include "text/Pages.h"
#include "text/TextCodec.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

using AnsiText::IsLeadByte;

namespace {

constexpr std::size_t kMaxReading = TReadingTable::kLongest;
// Readings are copied 16 bytes at a time, so the readings and the output have that much slack.
constexpr std::size_t kCopy = 16;

std::string LineProblem(std::size_t index, const char* what) {
    return "line " + std::to_string(index + 1) + ": " + what;
}

inline char* PutReading(char* o, const char* readings, std::uint32_t value) {
    const std::size_t offset = value >> 8;
    const std::size_t length = value & 0xFF;
    std::memcpy(o, readings + offset, kCopy);
    if (length > kCopy)
        std::memcpy(o + kCopy, readings + offset + kCopy, length - kCopy);
    return o + length;
}

/// A pass over a whole text, step after step into a growing output.
template <class Step> std::string ConvertWhole(std::string_view text, std::size_t room, Step step) {
    std::string out;
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t used = out.size();
        out.resize(used + (text.size() - done) * 2 + room);
        const TPassProgress progress = step(text.substr(done), out.data() + used, out.size() - used);
        out.resize(used + progress.written);
        done += progress.read;
        if (progress.invalid)
            break;
    }
    return out;
}

} // namespace

TReadingTable::TReadingTable()
    : memory(std::make_unique<TPages>(65536 * sizeof(std::uint32_t))),
      table(reinterpret_cast<std::uint32_t*>(memory->Data())), blob(1 + kCopy, '\0') {}

TReadingTable::~TReadingTable() = default;

void TReadingTable::Add(unsigned code, std::string_view reading) {
    if (table[code] != 0)
        return;
    table[code] = Store(reading);
    codes.push_back(code);
}

std::uint32_t TReadingTable::Store(std::string_view reading) {
    const auto offset = static_cast<std::uint32_t>(blobUsed);
    blob.resize(blobUsed + reading.size() + kCopy);
    std::memcpy(blob.data() + blobUsed, reading.data(), reading.size());
    blobUsed += reading.size();
    longest = std::max(longest, reading.size());
    return offset << 8 | static_cast<std::uint32_t>(reading.size());
}

void TReadingTable::Clear() {
    for (const unsigned code : codes)
        table[code] = 0;
    codes.clear();
    blob.assign(1 + kCopy, '\0');
    blobUsed = 1;
    longest = 0;
}

std::size_t TReadingTable::Room() const {
    return std::max(longest, kCopy) + 8;
}

AnsiString TReadingTable::ConvertAnsi(std::string_view text) const {
    return ConvertWhole(text, Room(), [&](std::string_view rest, char* out, std::size_t capacity) {
        return ConvertAnsi(rest, out, capacity, true);
    });
}

TOnePass::TOnePass(const TDictionary& dictionary, const TStyle& style, TTextForm form) : form(form) {
    whyNot = dictionary.WhyNotOnePass(style);
    if (!whyNot.empty())
        return;
    TStyler styler(style, form);
    if (form == TTextForm::Ansi) {
        const std::vector<TEntry>& entries = dictionary.Entries();
        AnsiString n;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TEntry& entry = entries[i];
            if (entry.key.empty())
                continue;
            n.clear();
            styler.Append(entry.key, entry.reading, n);
            if (n.size() > kMaxReading) {
                whyNot = LineProblem(i, "the styled reading is longer than 255 bytes");
                return;
            }
            readings.Add(unsigned(static_cast<unsigned char>(entry.key[0])) << 8 |
                             static_cast<unsigned char>(entry.key[1]),
                         n);
        }
    } else {
        PrepareUtf8(dictionary, styler);
    }
}

TOnePass::~TOnePass() = default;

void TOnePass::PrepareUtf8(const TDictionary& dictionary, TStyler& styler) {
    const std::vector<TEntry>& entries = dictionary.Entries();
    std::size_t keyCount = 0;
    for (const TEntry& entry : entries)
        keyCount += !entry.key.empty();
    // The keys, widened together and narrowed back: a key whose character does not narrow to the key
    // again would not be the window's key for that character.
    std::string keys;
    keys.reserve(2 * keyCount);
    for (const TEntry& entry : entries)
        keys.append(entry.key);
    std::string keys8;
    keys8.reserve(3 * keyCount);
    std::string back;
    back.reserve(2 * keyCount);
    if (TextCodec::Gb18030ToUtf8(keys, keys8).stop != TextCodec::TCheck::End ||
        TextCodec::Utf8ToGb18030(keys8, back).stop != TextCodec::TCheck::End || back != keys) {
        whyNot = "a key is no GB18030 character that comes back unchanged from Unicode";
        return;
    }
    std::size_t characters = 0;
    for (const char c : keys8)
        characters += !Utf8::IsContinuation(static_cast<unsigned char>(c));
    if (characters != keyCount) {
        whyNot = "a key widens to more than one character";
        return;
    }

    std::size_t at = 0; // in keys8
    AnsiString n;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TEntry& entry = entries[i];
        if (entry.key.empty())
            continue;
        const auto* key = reinterpret_cast<const unsigned char*>(keys8.data()) + at;
        const std::size_t length = Utf8::SequenceLength(*key);
        const char32_t codePoint = Utf8::DecodeValid(key, length);
        const std::string_view key8 = std::string_view(keys8).substr(at, length);
        at += length;
        n.clear();
        if (!styler.Append(key8, entry.reading, n)) {
            whyNot = LineProblem(i, "the reading holds bytes that are no GB18030 code");
            return;
        }
        if (n.size() > kMaxReading) {
            whyNot = LineProblem(i, "the styled reading is longer than 255 bytes");
            return;
        }
        if (codePoint < 0x10000)
            readings.Add(unsigned(codePoint), n);
        else
            supplementary.emplace_back(codePoint, readings.Store(n));
    }
    std::sort(supplementary.begin(), supplementary.end());
}

std::uint32_t TOnePass::Supplementary(char32_t codePoint) const {
    const auto it = std::lower_bound(supplementary.begin(), supplementary.end(),
                                     std::pair<char32_t, std::uint32_t>(codePoint, 0));
    return it != supplementary.end() && it->first == codePoint ? it->second : 0;
}

TPassProgress TOnePass::Convert(std::string_view text, char* out, std::size_t capacity, bool last) const {
    return form == TTextForm::Ansi ? readings.ConvertAnsi(text, out, capacity, last)
                                   : ConvertUtf8(text, out, capacity, last);
}

TPassProgress TReadingTable::ConvertAnsi(std::string_view text, char* out, std::size_t capacity,
                                         bool last) const {
    const std::size_t room = Room();
    if (capacity < room)
        return {};
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin;
    char* o = out;
    char* const limit = out + (capacity - room);
    const std::uint32_t* const readingOf = table;
    const char* const readings = blob.data();
    // The lead-byte rule, as the walk splits its text: a lead byte and the byte after it are one
    // character; a lead byte at the very end of the text is one of its own. While 16 bytes are left,
    // no test for the end is needed.
    while (end - p >= 16 && o <= limit) {
        const unsigned b0 = p[0];
        if (IsLeadByte(static_cast<unsigned char>(b0))) [[likely]] {
            if (const std::uint32_t value = readingOf[b0 << 8 | p[1]]) [[likely]] {
                o = PutReading(o, readings, value);
            } else {
                std::memcpy(o, p, 2);
                o += 2;
            }
            p += 2;
        } else {
            *o++ = static_cast<char>(b0);
            ++p;
        }
    }
    while (p < end && o <= limit) {
        const unsigned b0 = p[0];
        if (!IsLeadByte(static_cast<unsigned char>(b0))) {
            *o++ = static_cast<char>(b0);
            ++p;
            continue;
        }
        if (p + 1 == end) {
            if (!last)
                break;
            *o++ = static_cast<char>(b0);
            ++p;
            continue;
        }
        if (const std::uint32_t value = readingOf[b0 << 8 | p[1]]) {
            o = PutReading(o, readings, value);
        } else {
            o[0] = static_cast<char>(b0);
            o[1] = static_cast<char>(p[1]);
            o += 2;
        }
        p += 2;
    }
    return {std::size_t(p - begin), std::size_t(o - out), false};
}

TPassProgress TOnePass::ConvertUtf8(std::string_view text, char* out, std::size_t capacity, bool last) const {
    const std::size_t room = readings.Room();
    if (capacity < room)
        return {};
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin;
    char* o = out;
    char* const limit = out + (capacity - room);
    const std::uint32_t* const bmp = readings.Slots();
    const char* const blob = readings.Readings();
    const bool anySupplementary = !supplementary.empty();
    bool invalid = false;
    for (;;) {
        // While 16 bytes are left: ASCII, and the three-byte sequences of Chinese text, which are
        // checked and decoded here; all else goes the careful way below, one character at a time. The
        // table has no entry below U+0080, so ASCII is copied as it is.
        while (end - p >= 16 && o <= limit) {
            const unsigned b0 = p[0];
            if ((b0 & 0xF0) == 0xE0) [[likely]] {
                char32_t codePoint;
                if (!Utf8::DecodeThree(p, codePoint)) [[unlikely]]
                    break;
                if (const std::uint32_t value = bmp[codePoint]) [[likely]] {
                    o = PutReading(o, blob, value);
                } else {
                    std::memcpy(o, p, 4);
                    o += 3;
                }
                p += 3;
            } else if (b0 < 0x80) {
                *o++ = static_cast<char>(b0);
                ++p;
            } else {
                break;
            }
        }
        if (p == end || o > limit)
            break;

        // One character the careful way: near the end of the text, beyond the BMP, or not valid.
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            *o++ = static_cast<char>(b0);
            ++p;
            continue;
        }
        const Utf8::TSequence sequence = Utf8::Next(p, end);
        if (sequence.state != Utf8::TSequence::Valid) {
            // A sequence that the end of the text cuts short waits for the next block.
            invalid = last || sequence.state == Utf8::TSequence::Invalid;
            break;
        }
        const char32_t codePoint = sequence.codePoint;
        const std::size_t length = sequence.length;
        const std::uint32_t value = codePoint < 0x10000 ? bmp[codePoint]
                                    : anySupplementary  ? Supplementary(codePoint)
                                                        : 0;
        if (value) {
            o = PutReading(o, blob, value);
        } else {
            std::memcpy(o, p, length);
            o += length;
        }
        p += length;
    }
    return {std::size_t(p - begin), std::size_t(o - out), invalid};
}

std::string TOnePass::Convert(std::string_view text) const {
    return ConvertWhole(text, Room(), [&](std::string_view rest, char* out, std::size_t capacity) {
        return Convert(rest, out, capacity, true);
    });
}
