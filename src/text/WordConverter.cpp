#include "text/WordConverter.h"

#include "text/TextCodec.h"

#include <cmath>

using TCharId = TWordDictionary::TCharId;
using TSyllableId = TWordDictionary::TSyllableId;

TWordConverter::TWordConverter(const TWordDictionary& words, const TStyle& style, TTextForm form)
    : words(words), layout(style.layout), form(form) {
    syllables.reserve(words.SyllableCount());
    for (std::size_t s = 0; s < words.SyllableCount(); ++s) {
        const AnsiString toned = ToneForm(words.Syllable(TSyllableId(s)), style.tones);
        std::string reading;
        if (form == TTextForm::Ansi)
            reading = toned;
        else
            TextCodec::Gb18030ToUtf8(toned, reading);
        // Layouts that do not repeat the character are put together here once.
        syllables.push_back(layout == TLayout::Plain || layout == TLayout::Spaced ? Layout(layout, {}, reading)
                                                                                  : reading);
    }
    if (form == TTextForm::Utf8) {
        charOfCodePoint.assign(65536, TWordDictionary::kNoChar);
        std::string keys;
        for (std::size_t c = 0; c < words.CharCount(); ++c)
            keys += words.CharKey(TCharId(c));
        std::string keys8;
        TextCodec::Gb18030ToUtf8(keys, keys8);
        // Every key is a character of the BMP, three bytes or fewer in UTF-8.
        std::size_t c = 0;
        for (std::size_t i = 0; i < keys8.size() && c < words.CharCount(); ++c) {
            const auto b = static_cast<unsigned char>(keys8[i]);
            const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t cp = length == 1 ? b : b & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                cp = cp << 6 | (static_cast<unsigned char>(keys8[i + k]) & 0x3F);
            if (cp < 0x10000)
                charOfCodePoint[cp] = TCharId(c);
            i += length;
        }
    }
}

std::size_t TWordConverter::Convert(std::string_view text, bool last, std::string& out) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t copied = 0;                   // text before this is in out
    std::size_t runStart = std::string_view::npos;
    run.clear();
    runBytes.clear();
    const auto endRun = [&](std::size_t at) {
        ConvertRun(text.substr(runStart, at - runStart), out);
        runStart = std::string_view::npos;
        copied = at;
        run.clear();
        runBytes.clear();
    };
    std::size_t i = 0;
    while (i < size) {
        const unsigned b = bytes[i];
        std::size_t length = 1;
        TCharId c = TWordDictionary::kNoChar;
        if (form == TTextForm::Ansi) {
            if (AnsiText::IsLeadByte(static_cast<unsigned char>(b))) {
                length = 2;
                if (i + 1 < size)
                    c = words.CharOfGbk(static_cast<unsigned char>(b), bytes[i + 1]);
            }
        } else if (b >= 0x80) {
            length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (length == 3 && i + 2 < size)
                c = charOfCodePoint[(b & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F)];
        }
        if (i + length > size) {
            if (!last)
                break; // a character cut off: it waits for the next piece
            length = size - i;
        }
        if (c != TWordDictionary::kNoChar) {
            if (runStart == std::string_view::npos) {
                out.append(text, copied, i - copied);
                runStart = i;
            }
            run.push_back(c);
            runBytes.push_back(length);
        } else if (runStart != std::string_view::npos) {
            endRun(i);
        }
        i += length;
        if (runStart != std::string_view::npos && i - runStart >= kLongestRun)
            endRun(i);
    }
    if (runStart != std::string_view::npos) {
        if (!last)
            return runStart; // the run may go on in the next piece
        endRun(i);
    }
    out.append(text, copied, i - copied);
    return i;
}

std::string TWordConverter::Convert(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    Convert(text, true, out);
    return out;
}

void TWordConverter::ConvertRun(std::string_view text, std::string& out) {
    ReadRun(run, readings);
    std::size_t at = 0;
    for (std::size_t k = 0; k < run.size(); ++k) {
        Put(text.substr(at, runBytes[k]), readings[k], out);
        at += runBytes[k];
    }
}

void TWordConverter::ReadRun(const std::vector<TCharId>& chars, std::vector<TSyllableId>& out) {
    // The most likely segmentation, from the end: route[i] is the best score of chars[i..n), choice[i]
    // the trie node of the word that starts it there (kNone: the character alone, without an entry).
    const std::size_t n = chars.size();
    route.resize(n + 1);
    route[n] = 0.0;
    choice.resize(n);
    for (std::size_t i = n; i-- > 0;) {
        std::uint32_t node = words.Next(TWordDictionary::kRoot, chars[i]);
        double best = words.UnknownLogProbability() + route[i + 1];
        std::uint32_t bestNode = TWordDictionary::kNone;
        for (std::size_t j = i; node != TWordDictionary::kNone;) {
            if (const double score = words.ScoreAt(node); score != HUGE_VAL) {
                // The character's own entry replaces its score without one; then ties go to the
                // longer word, which comes later.
                if (j == i || score + route[j + 1] >= best) {
                    best = score + route[j + 1];
                    bestNode = node;
                }
            }
            if (++j == n || (j == i + 1 && !words.MayStart(chars[i], chars[j])))
                break;
            node = words.Next(node, chars[j]);
        }
        route[i] = best;
        choice[i] = bestNode;
    }
    out.resize(n);
    for (std::size_t i = 0; i < n;) {
        const std::uint32_t node = choice[i];
        const TWordDictionary::TWord* word = node == TWordDictionary::kNone ? nullptr : &words.WordAt(node);
        const std::size_t length = word ? word->length : 1;
        const bool fromWord = word && length >= 2 && word->reading;
        for (std::size_t k = 0; k < length; ++k)
            out[i + k] = fromWord ? word->reading[k] : words.AloneReading(chars[i + k]);
        i += length;
    }
}

void TWordConverter::Put(std::string_view key, TSyllableId syllable, std::string& out) const {
    if (layout == TLayout::Plain || layout == TLayout::Spaced)
        out.append(syllables[syllable]); // styled already: the key is not part of it
    else
        AppendLayout(layout, key, syllables[syllable], out);
}
