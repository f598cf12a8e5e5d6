// Dictionaries: what a conversion looks up in the text. A dictionary list holds lines such as "好hǎo",
// a key character directly followed by its reading, in code page 936; TDictionary is that list parsed
// once into entries. The words of several characters are the word table's (WordDictionary.h).
#pragma once

#include "text/AnsiText.h"
#include "text/Style.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One entry of a dictionary list.
struct TEntry {
    AnsiString key;     ///< the first character of the line ("" for an empty line)
    AnsiString reading; ///< the line without its key
};

/// Splits a line of a dictionary list into key and reading, as the walk reads the line of an entry:
/// the key is the line's first character, the reading the line with the first occurrence of the key's
/// bytes removed. The one place where a line becomes an entry.
TEntry SplitEntry(std::string_view line);

/// The dictionary list: one reading per character.
class TDictionary {
public:
    /// The items of a dictionary list, in list order.
    explicit TDictionary(std::vector<AnsiString> lines);
    /// The list that the window loads from the text of a dictionary file.
    static TDictionary FromText(std::string_view text);
    /// The text of the built-in dictionary, where it lies in the program.
    static std::string_view BuiltInText();

    /// Empty when text can be a dictionary file; otherwise why not, e.g. "not a dictionary: control
    /// byte 0 at byte offset 12" (binary data), "... no line starts with a Chinese character" (an empty
    /// file), or a UTF-8 text, which would be taken apart into wrong characters.
    static std::string WhyNotADictionaryFile(std::string_view text);

    const std::vector<AnsiString>& Lines() const { return lines; }
    const std::vector<TEntry>& Entries() const { return entries; }

    /// Empty when replacing each dictionary character in one pass from left to right gives, in style,
    /// the walk's result (every key a double-byte character, no key twice, no key on a character
    /// boundary inside the styled reading of an entry before it, every styled reading keeping the
    /// character boundaries behind it); otherwise why not, naming the first line in the way, e.g.
    /// "line 3: the key comes a second time".
    std::string WhyNotOnePass(const TStyle& style) const;

    /// The reading of the double-byte character whose bytes are first and second, or nullptr.
    const AnsiString* ReadingOf(unsigned char first, unsigned char second) const {
        const std::int32_t i = index[std::size_t(first) << 8 | second];
        return i < 0 ? nullptr : &entries[std::size_t(i)].reading;
    }

private:
    std::vector<AnsiString> lines;
    std::vector<TEntry> entries;
    std::vector<std::int32_t> index; // entry of each double-byte key, -1 for none
};
