#include "text/OnePass.h"

#include "text/Pages.h"
#include "text/TextCodec.h"
#include "text/ToneChange.h"
#include "text/Utf8.h"

#include <QString>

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

void TReadingTable::StopAt(unsigned code) {
    if (table[code] == 0)
        codes.push_back(code);
    table[code] = kStop;
}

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

/// What the pass needs for the tone changes of 一 and 不, by the code of a character in the form.
struct TOnePass::TToneChanges {
    unsigned yi = 0, bu = 0;
    std::uint32_t yiAlone = 0, yi2 = 0, yi4 = 0, buAlone = 0, bu2 = 0; // readings, as slots of the table
    std::vector<unsigned char> tone;       // 1 + the tone of the key's reading (0 for the neutral), 0: no key
    std::vector<unsigned char> counting;   // kCountingBefore, kDigitsAfter
    static constexpr unsigned char kCountingBefore = 1, kDigitsAfter = 2;
};

TOnePass::TOnePass(const TDictionary& dictionary, const TStyle& style, TTextForm form, bool changes) : form(form) {
    whyNot = dictionary.WhyNotOnePass(style);
    if (!whyNot.empty())
        return;
    TStyler styler(style, form);
    if (changes) {
        toneChanges = std::make_unique<TToneChanges>();
        toneChanges->tone.assign(65536, 0);
        toneChanges->counting.assign(65536, 0);
    }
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
            const unsigned code = unsigned(static_cast<unsigned char>(entry.key[0])) << 8 |
                                  static_cast<unsigned char>(entry.key[1]);
            readings.Add(code, n);
            NoteTone(code, entry.reading);
        }
    } else {
        PrepareUtf8(dictionary, styler);
    }
    if (toneChanges) {
        if (whyNot.empty())
            PrepareToneChanges(styler);
        else
            toneChanges.reset();
    }
}

void TOnePass::NoteTone(unsigned code, std::string_view reading) {
    if (!toneChanges || toneChanges->tone[code] != 0)
        return;
    const AnsiString numbered = ToneForm(reading, TTones::Numbers);
    const char last = numbered.empty() ? '\0' : numbered.back();
    toneChanges->tone[code] = static_cast<unsigned char>(1 + (last >= '1' && last <= '4' ? last - '0' : 0));
}

void TOnePass::PrepareToneChanges(TStyler& styler) {
    TToneChanges* const t = toneChanges.get();
    const auto code = [&](std::string_view utf8) {
        std::string text(utf8);
        if (form == TTextForm::Ansi)
            text = TextCodec::Utf8ToAnsi(utf8);
        bool cut = false;
        return CodeAt(text, cut);
    };
    const auto key = [&](unsigned c) {
        return form == TTextForm::Ansi ? AnsiString{char(c >> 8), char(c & 0xFF)}
                                       : QString(QChar(char16_t(c))).toStdString();
    };
    for (const std::string_view c : ToneChange::kCountingBefore)
        t->counting[code(c)] |= TToneChanges::kCountingBefore;
    for (const std::string_view c : ToneChange::kDigitsAfter)
        t->counting[code(c)] |= TToneChanges::kDigitsAfter;
    const auto reading = [&](unsigned c, const char* syllable) {
        std::string styled;
        styler.Append(key(c), TextCodec::Utf8ToAnsi(syllable), styled);
        return readings.Store(styled);
    };
    t->yi = code(ToneChange::kYi);
    t->bu = code(ToneChange::kBu);
    // Only where the dictionary reads them in the first and the fourth tone (yī, bù).
    if (t->yi != 0 && readings.Slots()[t->yi] != 0 && t->tone[t->yi] == 2) {
        t->yiAlone = readings.Slots()[t->yi];
        t->yi2 = reading(t->yi, "yí");
        t->yi4 = reading(t->yi, "yì");
        readings.StopAt(t->yi);
    }
    if (t->bu != 0 && readings.Slots()[t->bu] != 0 && t->tone[t->bu] == 5) {
        t->buAlone = readings.Slots()[t->bu];
        t->bu2 = reading(t->bu, "bú");
        readings.StopAt(t->bu);
    }
}

unsigned TOnePass::CodeAt(std::string_view text, bool& cut) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    cut = false;
    if (p == end)
        return 0;
    if (form == TTextForm::Ansi) {
        if (!AnsiText::IsLeadByte(p[0]))
            return 0;
        cut = p + 1 == end;
        return cut ? 0 : unsigned(p[0]) << 8 | p[1];
    }
    const Utf8::TSequence sequence = Utf8::Next(p, end);
    cut = sequence.state == Utf8::TSequence::Cut;
    return sequence.state == Utf8::TSequence::Valid && sequence.codePoint < 0x10000 ? unsigned(sequence.codePoint) : 0;
}

unsigned TOnePass::CodeBefore(std::string_view before) const {
    // A double-byte character ends in a byte of 0x80 or more, which no one-byte character is.
    if (form == TTextForm::Ansi)
        return before.size() >= 2 && static_cast<unsigned char>(before.back()) >= 0x80
                   ? unsigned(static_cast<unsigned char>(before[before.size() - 2])) << 8 |
                         static_cast<unsigned char>(before.back())
                   : 0;
    if (before.empty())
        return 0;
    std::size_t lead = before.size() - 1; // of the last character
    while (lead > 0 && before.size() - lead < 4 && Utf8::IsContinuation(static_cast<unsigned char>(before[lead])))
        --lead;
    bool cut = false;
    return CodeAt(before.substr(lead), cut);
}

TPassProgress TOnePass::ConvertStop(std::string_view text, std::string_view before, bool last, char* out) const {
    const TToneChanges& t = *toneChanges;
    bool cut = false;
    const unsigned c = CodeAt(text, cut);
    const std::size_t length = form == TTextForm::Ansi ? 2 : 3;
    const unsigned next = CodeAt(text.substr(length), cut);
    if ((cut || text.size() == length) && !last)
        return {}; // the character after it comes with the next piece
    const unsigned tone = next != 0 && t.tone[next] != 0 ? t.tone[next] - 1u : 0u;
    const bool counting =
        (t.counting[CodeBefore(before)] & TToneChanges::kCountingBefore) || (t.counting[next] & TToneChanges::kDigitsAfter);
    const int changed = ToneChange::Changed(c == t.yi, counting, tone);
    const std::uint32_t value = c == t.yi ? (changed == 2 ? t.yi2 : changed == 4 ? t.yi4 : t.yiAlone)
                                          : (changed == 2 ? t.bu2 : t.buAlone);
    const char* const end = PutReading(out, readings.Readings(), value);
    return {length, std::size_t(end - out), false, false};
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
        if (codePoint < 0x10000) {
            readings.Add(unsigned(codePoint), n);
            NoteTone(unsigned(codePoint), entry.reading);
        } else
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
                if (value == kStop) [[unlikely]]
                    break;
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
            if (value == kStop)
                return {std::size_t(p - begin), std::size_t(o - out), false, true};
            o = PutReading(o, readings, value);
        } else {
            o[0] = static_cast<char>(b0);
            o[1] = static_cast<char>(p[1]);
            o += 2;
        }
        p += 2;
    }
    return {std::size_t(p - begin), std::size_t(o - out), false, false};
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
    bool stop = false;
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
                    if (value == TReadingTable::kStop) [[unlikely]]
                        break;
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
        if (value == TReadingTable::kStop) {
            stop = true;
            break;
        }
        if (value) {
            o = PutReading(o, blob, value);
        } else {
            std::memcpy(o, p, length);
            o += length;
        }
        p += length;
    }
    return {std::size_t(p - begin), std::size_t(o - out), invalid, stop};
}

std::string TOnePass::Convert(std::string_view text) const {
    return ConvertWhole(text, Room(), [&](std::string_view rest, char* out, std::size_t capacity) {
        TPassProgress step = Convert(rest, out, capacity, true);
        if (step.stop) {
            // A pass stops with room for a reading left.
            const std::size_t at = std::size_t(rest.data() - text.data()) + step.read;
            const std::size_t from = at >= 4 ? at - 4 : 0;
            const TPassProgress change = ConvertStop(text.substr(at), text.substr(from, at - from), true, out + step.written);
            step.read += change.read;
            step.written += change.written;
            step.stop = false;
        }
        return step;
    });
}
