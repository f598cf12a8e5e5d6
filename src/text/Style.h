// How a reading is written: the layout around it (the window's three styles, and HTML ruby) and the form
// of its tone. Readings are code page 936 text, as the dictionary holds them ("hǎo").
#pragma once

#include "text/AnsiText.h"

#include <string_view>

/// The text put in place of a dictionary character C with reading R.
enum class TLayout {
    Plain,     ///< R: "hǎo"
    Spaced,    ///< " " R " ": " hǎo "
    Annotated, ///< " " C "(" R ") ": " 好(hǎo) "
    Ruby,      ///< HTML ruby, "<ruby>好<rt>hǎo</rt></ruby>", the text around it HTML-escaped
};

/// How the tone of a reading is written.
enum class TTones {
    Marks,   ///< on the vowel, as the dictionary has it: "hǎo", "lǜ", "de"
    Numbers, ///< a digit 1 to 4 after the syllable, ü as v, none for the neutral tone: "hao3", "lv4", "de"
    None,    ///< no tone, ü as v: "hao", "lv", "de"
};

struct TStyle {
    TLayout layout = TLayout::Spaced;
    TTones tones = TTones::Marks;

    /// The style of the window's two option boxes: annotated only while spaced is ticked too.
    static TStyle FromOptions(bool spaced, bool annotated) {
        return {spaced ? (annotated ? TLayout::Annotated : TLayout::Spaced) : TLayout::Plain, TTones::Marks};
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

/// The text put in place of the character key with reading (code page 936) in style.
inline AnsiString StyledReading(const TStyle& style, std::string_view key, std::string_view reading) {
    return Layout(style.layout, key, ToneForm(reading, style.tones));
}

/// The text around the readings in the ruby layout: & < > " as HTML entities, and "<br>" before each
/// line end (CR LF, LF or CR). Only bytes below 0x40 change, which are never part of a double-byte
/// character. afterCr carries over from one piece of a text to the next: whether it ended in a CR.
AnsiString EscapeHtml(std::string_view text, bool& afterCr);
