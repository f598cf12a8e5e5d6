/*
 * Turns a dictionary reading, code page 936 text whose vowels may be GBK tone letters, into the
 * text that stands for a character. TStyler::Append asks Toned, which writes each reading once
 * through Written (zhuyin, or ToneForm for pinyin). Toned widens the result to UTF-8 when the text
 * form asks for it and keeps it by reading. AppendLayout then places key and reading in the
 * layout, and EscapeHtml prepares the text between readings for ruby.
 */
#include "text/Style.h"

#include "text/TextCodec.h"
#include "text/Zhuyin.h"

namespace {

/// The GBK tone letters, A8A1 to A8B8: for each, its vowel without the mark and its tone.
struct TToneLetter {
    char vowel;
    char tone;
};
constexpr TToneLetter kToneLetters[] = {
    {'a', '1'}, {'a', '2'}, {'a', '3'}, {'a', '4'}, {'e', '1'}, {'e', '2'}, {'e', '3'}, {'e', '4'},
    {'i', '1'}, {'i', '2'}, {'i', '3'}, {'i', '4'}, {'o', '1'}, {'o', '2'}, {'o', '3'}, {'o', '4'},
    {'u', '1'}, {'u', '2'}, {'u', '3'}, {'u', '4'}, {'v', '1'}, {'v', '2'}, {'v', '3'}, {'v', '4'},
};
constexpr unsigned char kPinyinRow = 0xA8;
constexpr unsigned char kFirstToneLetter = 0xA1;
constexpr unsigned char kPlainU = 0xB9; // ü without a mark

} // namespace

AnsiString ToneForm(std::string_view reading, TTones tones) {
    if (tones == TTones::Marks)
        return AnsiString(reading);
    AnsiString out;
    out.reserve(reading.size() + 1);
    char tone = 0;
    for (std::size_t i = 0; i < reading.size(); ++i) {
        const auto b = static_cast<unsigned char>(reading[i]);
        // A single byte, or a lead byte with no trail byte left, is copied as it stands.
        if (!AnsiText::IsLeadByte(b) || i + 1 == reading.size()) {
            out.push_back(reading[i]);
            continue;
        }
        const auto trail = static_cast<unsigned char>(reading[i + 1]);
        // Only trails A1 to A1+23 of the A8 row are tone letters, indexed by trail minus A1; any
        // other double-byte character is copied whole.
        if (b == kPinyinRow && trail >= kFirstToneLetter && trail < kFirstToneLetter + std::size(kToneLetters)) {
            const TToneLetter& letter = kToneLetters[trail - kFirstToneLetter];
            out.push_back(letter.vowel);
            tone = letter.tone;
        } else if (b == kPinyinRow && trail == kPlainU) {
            out.push_back('v');
        } else {
            out.append(reading.substr(i, 2));
        }
        ++i;
    }
    // tone stays 0 when no tone letter was seen, so the neutral tone gets no digit: "hǎo" gives
    // "hao3" but "de" stays "de"; a later tone letter replaces an earlier one's tone.
    if (tones == TTones::Numbers && tone != 0)
        out.push_back(tone);
    return out;
}

void AppendLayout(TLayout layout, std::string_view key, std::string_view reading, std::string& out) {
    switch (layout) {
    case TLayout::Plain:
        out.append(reading);
        break;
    case TLayout::Spaced:
        out.push_back(' ');
        out.append(reading);
        out.push_back(' ');
        break;
    case TLayout::Annotated:
        out.push_back(' ');
        out.append(key);
        out.push_back('(');
        out.append(reading);
        out.append(") ");
        break;
    case TLayout::Ruby:
        out.append("<ruby>").append(key).append("<rt>").append(reading).append("</rt></ruby>");
        break;
    case TLayout::Letters:
        out.append(reading);
        break;
    }
}

AnsiString Layout(TLayout layout, std::string_view key, std::string_view reading) {
    AnsiString n;
    n.reserve(key.size() + reading.size() + 26);
    AppendLayout(layout, key, reading, n);
    return n;
}

AnsiString TStyler::Written(std::string_view reading) const {
    // The letters layout always drops the tone, whatever the tone option, so only a bare first
    // letter is left.
    const TTones tones = style.layout == TLayout::Letters ? TTones::None : style.tones;
    AnsiString written;
    if (style.script == TScript::Zhuyin)
        written = Zhuyin::FromPinyin(reading, tones).value_or(AnsiString(reading));
    else
        written = ToneForm(reading, tones);
    // Keeps the first character, two bytes when it starts with a lead byte, else one: "zhái"
    // becomes "zhai", then "z".
    if (style.layout == TLayout::Letters && !written.empty())
        written.resize(AnsiText::IsLeadByte(static_cast<unsigned char>(written[0])) && written.size() >= 2 ? 2 : 1);
    return written;
}

const std::string* TStyler::Toned(std::string_view reading) {
    // Failures are kept as well as results, so each reading is written and widened at most once.
    auto found = toned.find(std::string(reading));
    if (found == toned.end()) {
        std::optional<std::string> made = Written(reading);
        if (form == TTextForm::Utf8) {
            std::string utf8;
            if (TextCodec::Gb18030ToUtf8(*made, utf8).stop == TextCodec::TCheck::End)
                made = std::move(utf8);
            else
                made.reset();
        }
        found = toned.emplace(std::string(reading), std::move(made)).first;
    }
    // The pointer is to an unordered_map element, so inserting other readings later leaves it
    // valid.
    return found->second ? &*found->second : nullptr;
}

bool TStyler::Append(std::string_view key, std::string_view reading, std::string& out) {
    const std::string* text = Toned(reading);
    if (!text)
        return false;
    AppendToned(key, *text, out);
    return true;
}

// A CR becomes "<br>" and the CR; an LF becomes "<br>" and the LF unless it follows a CR, so
// "a\r\nb" gives "a<br>\r\nb" with one break. afterCr is set on every byte, letting a CR ending
// one piece pair with an LF starting the next.
AnsiString EscapeHtml(std::string_view text, bool& afterCr) {
    AnsiString out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        const bool lineFeedOfPair = c == '\n' && afterCr;
        afterCr = c == '\r';
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\r': out.append("<br>\r"); break;
        case '\n': out.append(lineFeedOfPair ? "\n" : "<br>\n"); break;
        default: out.push_back(c);
        }
    }
    return out;
}
