// The one-pass conversion: the dictionary list prepared once into a table of styled readings, and a
// conversion that goes through a text once, from left to right, and puts each dictionary character's
// styled reading in its place.
//
// The Convert walk (Walk.h) replaces entry after entry over the whole text. One pass gives the
// same text when the dictionary list lets it, which the preparation checks: every key is a double-byte
// character, no key comes twice, every styled reading keeps the character boundaries of the text behind
// it, and no key stands on a character boundary inside the reading of an entry before it. The shipped
// dictionary passes. A dictionary that does not is converted by the walk itself.
//
// Two forms of text: code page 936 bytes (AnsiText.h), the walk's own text; and UTF-8, with the keys
// and readings widened once in advance through the GB18030 tables that the window widens with
// (CodePage.h), so that a UTF-8 text needs no narrowing and widening around the pass.
#pragma once

#include "text/Dictionary.h"
#include "text/Style.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TPages;

/// How far a pass over a text got.
struct TPassProgress {
    std::size_t read = 0;    ///< bytes of the text converted
    std::size_t written = 0; ///< bytes written to the output
    bool invalid = false;    ///< stopped before a sequence that is not UTF-8 (UTF-8 text only)
    bool stop = false;       ///< stopped before a character whose reading depends on its neighbours
};

/// Styled readings by a 16-bit code (the two bytes of a code page 936 character, first byte high, or a
/// code point of the BMP), and the pass over code page 936 text that puts each character's reading in
/// its place, from left to right. The one pass converts with it, and so does the walk for the entries
/// between two rounds of events.
class TReadingTable {
public:
    /// The longest reading the table holds, in bytes.
    static constexpr std::size_t kLongest = 255;

    TReadingTable();
    ~TReadingTable();
    TReadingTable(const TReadingTable&) = delete;
    TReadingTable& operator=(const TReadingTable&) = delete;

    /// The slot of a character at which a pass stops (TPassProgress::stop).
    static constexpr std::uint32_t kStop = 0xFFFFFFFFu;

    /// Gives code its reading (at most kLongest bytes), unless it has one already.
    void Add(unsigned code, std::string_view reading);
    /// Makes a pass stop at code, whose reading is then put in place by the caller.
    void StopAt(unsigned code);
    /// Keeps a reading without giving it to a code; returns its slot value (see Slots).
    std::uint32_t Store(std::string_view reading);
    bool Has(unsigned code) const { return table[code] != 0; }
    bool Empty() const { return codes.empty(); }
    /// Forgets every reading.
    void Clear();

    /// Output room that a pass needs to make progress: the longest reading and some slack.
    std::size_t Room() const;
    /// The slot of each code: (offset << 8 | length) of its reading in Readings(), 0 for none.
    const std::uint32_t* Slots() const { return table; }
    /// The readings, with slack after the last for copies of 16 bytes.
    const char* Readings() const { return blob.data(); }

    /// Converts code page 936 text into out[0, capacity), from the start, until the text ends or the
    /// room left is less than Room(). Characters go by the lead-byte rule; a lead byte at the end of
    /// text is left unread unless last is true, when it is a character of its own.
    TPassProgress ConvertAnsi(std::string_view text, char* out, std::size_t capacity, bool last) const;
    /// ConvertAnsi over a whole text.
    AnsiString ConvertAnsi(std::string_view text) const;

private:
    std::unique_ptr<TPages> memory; // the table, zeroed
    std::uint32_t* table = nullptr;
    std::string blob;               // starts with a byte that no reading uses, so no slot is 0
    std::size_t blobUsed = 1;
    std::vector<unsigned> codes;    // that have a reading
    std::size_t longest = 0;
};

class TOnePass {
public:
    /// Prepares dictionary in style, for text of the given form; with toneChanges, the pass stops at 一
    /// and 不, whose readings ConvertStop gives after the tone changes (ToneChange.h).
    TOnePass(const TDictionary& dictionary, const TStyle& style, TTextForm form, bool toneChanges = false);
    ~TOnePass();
    TOnePass(const TOnePass&) = delete;
    TOnePass& operator=(const TOnePass&) = delete;

    /// Whether one pass gives the walk's result for every text of this form.
    bool Qualifies() const { return whyNot.empty(); }
    /// Why it does not, naming the first dictionary line (1-based) in the way, e.g.
    /// "line 3: the key comes a second time".
    const std::string& WhyNot() const { return whyNot; }

    /// Output room that Convert needs to make progress: the longest styled reading and some slack.
    std::size_t Room() const { return readings.Room(); }

    /// Converts text into out[0, capacity), from the start, until the text ends, the room left is less
    /// than Room(), or (Utf8) an invalid sequence comes. A character cut off by the end of text is left
    /// unread unless last is true: then an Ansi lead byte at the end is a character of its own, and a
    /// UTF-8 sequence cut short is invalid. Needs a prepared dictionary that Qualifies().
    TPassProgress Convert(std::string_view text, char* out, std::size_t capacity, bool last) const;

    /// Convert over a whole text; for a text that is not valid UTF-8, the conversion of its valid part.
    std::string Convert(std::string_view text) const;

    /// Where Convert stopped (text begins with 一 or 不): puts its reading into out (room: Room()) and
    /// reads it. before holds the bytes before text (at least the character before, if there is one).
    /// Reads nothing while the character after it is cut off or not there yet, unless last.
    TPassProgress ConvertStop(std::string_view text, std::string_view before, bool last, char* out) const;

private:
    struct TToneChanges;
    /// Keeps the tone of a key's reading for the tone changes, if they are wanted.
    void NoteTone(unsigned code, std::string_view reading);
    void PrepareToneChanges(TStyler& styler);
    /// The code of the character at the start of text in the form, or of the one that ends before
    /// (backwards); 0 for none or one that is cut off.
    unsigned CodeAt(std::string_view text, bool& cut) const;
    unsigned CodeBefore(std::string_view before) const;
    void PrepareUtf8(const TDictionary& dictionary, TStyler& styler);
    TPassProgress ConvertUtf8(std::string_view text, char* out, std::size_t capacity, bool last) const;
    std::uint32_t Supplementary(char32_t codePoint) const;

    TTextForm form;
    std::string whyNot;

    // Ansi codes go by the key's two bytes, Utf8 codes by code point within the BMP.
    TReadingTable readings;
    // Utf8: keys beyond the BMP, sorted by code point.
    std::vector<std::pair<char32_t, std::uint32_t>> supplementary;
    std::unique_ptr<TToneChanges> toneChanges;
};
