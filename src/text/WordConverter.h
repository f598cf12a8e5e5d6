// Readings from words: each run of dictionary characters is cut into the words of a word table by
// maximum probability (the most likely sequence of words, each as likely as its count says), and each
// character takes its reading from the word it stands in; a character outside any word takes its
// reading for a character alone. Everything else passes through as it is, and the style applies to
// each character as in the conversion a character at a time: " 银(yín)  行(háng) ".
//
// Where the words alone cannot decide, a few context rules change the reading of a character that
// stands alone (a measure word after a numeral, the particles 地 and 得, 为 and 还, three fixed pairs);
// tools/words_model.py is the plain model of all of it, and says what each rule gains.
#pragma once

#include "text/OnePass.h"
#include "text/Style.h"
#include "text/WordDictionary.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TWordConverter {
public:
    /// words must stay while the converter does. Without contextRules, the words and the readings for a
    /// character alone decide everything (for tests and diagnosis).
    TWordConverter(const TWordDictionary& words, const TStyle& style, TTextForm form, bool contextRules = true);

    /// Converts text from its start and appends the result to out; returns the bytes read. Unless last,
    /// it stops before a run of dictionary characters that reaches the end of text (the next piece may
    /// go on with it) or a character cut off there; a run longer than kLongestRun bytes is converted
    /// anyway. Utf8 text must be valid UTF-8.
    std::size_t Convert(std::string_view text, bool last, std::string& out);
    /// Convert over a whole text.
    std::string Convert(std::string_view text);

    /// A run of dictionary characters is cut into pieces of at most this many bytes, to keep memory
    /// bounded on a text without any other character; a word can straddle such a cut.
    static constexpr std::size_t kLongestRun = std::size_t(1) << 20;

    /// The readings for the run of characters given (at most kLongestRun bytes' worth), one per
    /// character: the segmentation and its readings, without the output around them.
    void ReadRun(const std::vector<TWordDictionary::TCharId>& run, std::vector<TWordDictionary::TSyllableId>& out);

    struct TRules;

private:
    void ApplyRules(const std::vector<TWordDictionary::TCharId>& chars, std::vector<TWordDictionary::TSyllableId>& out) const;
    void ConvertRun(std::string_view text, std::string& out);
    void Put(std::string_view key, TWordDictionary::TSyllableId syllable, std::string& out) const;

    const TWordDictionary& words;
    TLayout layout;
    TTextForm form;
    std::vector<std::string> syllables; // in the output's form and tones; styled unless the layout repeats the key
    std::vector<TWordDictionary::TCharId> charOfCodePoint; // Utf8: of the BMP
    // For ConvertRun, kept between runs.
    std::vector<TWordDictionary::TCharId> run;
    std::vector<std::size_t> runBytes;
    std::vector<TWordDictionary::TSyllableId> readings;
    std::vector<double> route;
    std::vector<std::uint32_t> choice;
    std::vector<std::uint32_t> pieceStart; // of the piece each character is in
    std::vector<std::uint32_t> pieceLength;
    std::shared_ptr<const TRules> rules;
};
