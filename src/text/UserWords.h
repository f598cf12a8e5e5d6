// The user's own word list: readings that win over the word table in the word mode, for the names and
// rare words that no table reads right. A UTF-8 text file, one entry a line: a word of one or more
// characters, a tab, its syllables separated by spaces, with tone marks or tone numbers
// ("行长<TAB>háng zhǎng", "翟<TAB>zhai2"); "#" begins a comment line; blank lines are skipped.
//
// A word of two or more characters is taken as a word wherever it stands in a run, the longest first,
// from left to right; a one-character entry gives the character's reading when it stands alone.
#pragma once

#include "text/WordDictionary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TUserWords {
public:
    using TCharId = TWordDictionary::TCharId;

    /// The list in text (UTF-8) over the characters of words; name is the file's name for messages.
    /// Throws TWordTableError naming the file and the line of the first bad entry.
    TUserWords(const TWordDictionary& words, std::string_view text, const std::string& name);
    /// The list in the file at path. Throws TWordTableError when it cannot be read or has a bad line.
    static TUserWords FromFile(const TWordDictionary& words, const std::string& path);
    /// Where the programs look for the list: $XDG_CONFIG_HOME/morvane/words.txt, or
    /// ~/.config/morvane/words.txt without it.
    static std::string DefaultPath();

    /// The syllables of the readings, in code page 936 with tone marks ("háng"), by their place.
    const std::vector<AnsiString>& Syllables() const { return syllables; }

    /// A word of the list.
    struct TWord {
        std::vector<TCharId> chars;
        std::vector<std::uint32_t> reading; ///< places in Syllables(), one per character
    };
    const std::vector<TWord>& Words() const { return words; }
    /// The longest word of two or more characters that begins at chars[0], of at most left characters,
    /// or nullptr.
    const TWord* LongestAt(const TCharId* chars, std::size_t left) const;
    /// The reading of a character that stands alone, from a one-character entry, or nullptr.
    const std::uint32_t* Alone(TCharId c) const;
    /// The number of characters of the longest word.
    std::size_t LongestWord() const { return longest; }
    bool Empty() const { return words.empty(); }

private:
    std::vector<AnsiString> syllables;
    std::vector<TWord> words;
    std::unordered_map<TCharId, std::vector<std::uint32_t>> byFirst; // longer words first
    std::unordered_map<TCharId, std::uint32_t> alone;
    std::size_t longest = 0;
};
