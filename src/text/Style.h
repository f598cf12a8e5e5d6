// How a reading is written: the layout around it (the window's three styles, and HTML ruby) and the form
// of its tone. Readings are code page 936 text, as the dictionary holds them ("hǎo").
#pragma once

#include "text/AnsiText.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

/// The text put in place of a dictionary character C with reading R.
enum class TLayout {
    Plain,     ///< R: "hǎo"
    Spaced,    ///< " " R " ": " hǎo "
    Annotated, ///< " " C "(" R ") ": " 好(hǎo) "
    Ruby,      ///< HTML ruby, "<ruby>好<rt>hǎo</rt></ruby>", the text around it HTML-escaped
    Letters,   ///< the first letter of R, without its tone: "h" (中国人 → "zgr"), for search and sorting
};

/// How the tone of a reading is written.
enum class TTones {
    Marks,   ///< on the vowel, as the dictionary has it: "hǎo", "lǜ", "de"
    Numbers, ///< a digit 1 to 4 after the syllable, ü as v, none for the neutral tone: "hao3", "lv4", "de"
    None,    ///< no tone, ü as v: "hao", "lv", "de"
};

/// The script a reading is written in.
enum class TScript {
    Pinyin, ///< as the dictionary has it: "hǎo"
    Zhuyin, ///< bopomofo, as in Taiwan's schoolbooks: "ㄏㄠˇ" (Zhuyin.h)
};

struct TStyle {
    TLayout layout = TLayout::Spaced;
    TTones tones = TTones::Marks;
    TScript script = TScript::Pinyin;

    /// The style of the window's two option boxes: annotated only while spaced is ticked too.
    static TStyle FromOptions(bool spaced, bool annotated) {
        return {spaced ? (annotated ? TLayout::Annotated : TLayout::Spaced) : TLayout::Plain, TTones::Marks,
                TScript::Pinyin};
    }

    bool operator==(const TStyle&) const = default;
};

/// reading with its tone in the given form. A reading holds one syllable; the digit goes at its end.
AnsiString ToneForm(std::string_view reading, TTones tones);

/// The text that the layout puts in place of the character key with reading (both in the same
/// encoding: code page 936, or UTF-8).
AnsiString Layout(TLayout layout, std::string_view key, std::string_view reading);
/// The same, put at the end of out.
void AppendLayout(TLayout layout, std::string_view key, std::string_view reading, std::string& out);

/// The form of a text that a conversion reads and writes.
enum class TTextForm {
    /// Code page 936 / GB18030 bytes, split into characters by the lead-byte rule.
    Ansi,
    /// UTF-8.
    Utf8,
};

/// Readings in a style, in a form of text: the one place where a reading (code page 936, as the
/// dictionary holds it) gets its tone form, its widening to UTF-8 and its layout. Each reading is
/// toned and widened once and kept.
class TStyler {
public:
    TStyler(const TStyle& style, TTextForm form) : style(style), form(form) {}

    const TStyle& Style() const { return style; }
    TTextForm Form() const { return form; }
    /// Whether the layout writes the key beside the reading; if not, the styled text of a reading is
    /// the same for every key.
    bool RepeatsKey() const { return style.layout == TLayout::Annotated || style.layout == TLayout::Ruby; }

    /// The reading in the style's script, tone form and text form (for the letters layout, its first
    /// letter), or nullptr when it holds bytes that are no GB18030 code and so have no UTF-8. A reading
    /// that is no pinyin syllable stays as it is in zhuyin.
    const std::string* Toned(std::string_view reading);
    /// Appends what stands in place of key (in the text form) with reading: false, appending nothing,
    /// when Toned has none.
    bool Append(std::string_view key, std::string_view reading, std::string& out);
    /// Appends what stands in place of key with a reading that Toned gave.
    void AppendToned(std::string_view key, std::string_view toned, std::string& out) const {
        AppendLayout(style.layout, key, toned, out);
    }

private:
    /// The reading in the script and tone form (code page 936).
    AnsiString Written(std::string_view reading) const;

    TStyle style;
    TTextForm form;
    std::unordered_map<std::string, std::optional<std::string>> toned; // by reading
};

/// The text around the readings in the ruby layout: & < > " as HTML entities, and "<br>" before each
/// line end (CR LF, LF or CR). Only bytes below 0x40 change, which are never part of a double-byte
/// character. afterCr carries over from one piece of a text to the next: whether it ended in a CR.
AnsiString EscapeHtml(std::string_view text, bool& afterCr);
