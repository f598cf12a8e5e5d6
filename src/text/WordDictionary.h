// The word table: words with their readings and how often they occur, for reading each character from
// the word it stands in (银行 yín háng, 行走 xíng zǒu). Its file format is resources/words-format.md.
//
// Characters are those of a dictionary list (TDictionary): a word is a sequence of its keys, and a
// character outside any word keeps a reading for a character that stands alone, the list's own unless
// the table gives another.
//
// The table is read from its text, or taken as it lies from the compiled readings (CompiledFile.h),
// where it was compiled on the built-in dictionary list: both ways it is the same sections, made in
// memory from text or mapped from the file.
#pragma once

#include "text/CompiledFile.h"
#include "text/Dictionary.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// A word table that cannot be read; the message names the file and, for a bad line, the line.
class TWordTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TWordDictionary {
public:
    /// A character of the dictionary list, by its place among the list's double-byte keys.
    using TCharId = std::uint16_t;
    static constexpr TCharId kNoChar = 0xFFFF;
    /// A syllable, by its place in Syllable().
    using TSyllableId = std::uint16_t;

    /// The table in text (UTF-8, words.txt's format) over the characters of dictionary, which must
    /// allow the one pass. name is the file's name for messages. Throws TWordTableError.
    TWordDictionary(const TDictionary& dictionary, std::string_view text, const std::string& name);
    /// A table without words over the characters of dictionary: every character reads as the list has
    /// it, as in the conversion a character at a time (for the tone changes of 一 and 不 there).
    static TWordDictionary CharactersOnly(const TDictionary& dictionary);
    /// The table in the file at path. Throws TWordTableError when it cannot be read or is no word table.
    static TWordDictionary FromFile(const TDictionary& dictionary, const std::string& path);
    /// The table compiled in file, when it was compiled on this dictionary list; none when it was made on
    /// another (the text serves then). Throws TWordTableError naming the file for a table in it that is
    /// damaged or does not hold together.
    static std::optional<TWordDictionary> FromCompiled(const TDictionary& dictionary,
                                                       std::shared_ptr<const TCompiledFile> file);
    /// The table the programs read when no other is named: the compiled readings' when they were
    /// compiled on dictionary, else the text at DefaultPath(). Throws TWordTableError.
    static TWordDictionary Installed(const TDictionary& dictionary, std::shared_ptr<const TCompiledFile> compiled);
    /// The table's sections, for the compiled readings (tools/morvane-compile).
    std::vector<std::pair<std::uint32_t, std::string>> Sections() const;
    /// The bytes of a file of at most kLargestFile bytes, what (e.g. "word table") naming it in messages.
    /// A regular file larger than that is refused before it is read, a device read no further. Throws
    /// TWordTableError naming the file.
    static std::string ReadFile(const std::string& path, const std::string& what);
    /// Where the programs find the table in text: share/morvane/words.txt beside the folder of the
    /// running program (bin/ when installed, the build tree's src/ or tests/ before).
    static std::string DefaultPath();

    /// The characters: code page 936 key of each, and the character of a key.
    std::size_t CharCount() const { return alone.size(); }
    std::string_view CharKey(TCharId c) const { return {charKeys.data() + 2 * std::size_t(c), 2}; }
    TCharId CharOfGbk(unsigned char first, unsigned char second) const {
        return charOfGbk[std::size_t(first) << 8 | second];
    }
    /// The character of a code point, as the window widens the key (kNoChar for none).
    TCharId CharOfCodePoint(char32_t codePoint) const {
        return codePoint < 0x10000 ? charOfCodePoint[codePoint] : kNoChar;
    }

    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    /// The longest word a table may hold, in characters: it bounds the segmentation's work per character.
    static constexpr std::size_t kLongestWord = 32;
    /// The largest file FromFile reads, far above any table of the language's words.
    static constexpr std::size_t kLargestFile = std::size_t(64) << 20;

    /// A syllable in code page 936, e.g. "háng".
    std::string_view Syllable(TSyllableId s) const { return syllables[s]; }
    std::size_t SyllableCount() const { return syllables.size(); }
    static constexpr TSyllableId kNoSyllable = 0xFFFF;
    /// The syllable with these code page 936 letters, or kNoSyllable.
    TSyllableId FindSyllable(std::string_view syllable) const;
    /// The reading of a character that stands alone.
    TSyllableId AloneReading(TCharId c) const { return alone[c]; }

    /// A word that starts at a place of a text, found by walking the characters that follow it.
    struct TWord {
        std::uint32_t length = 0;        ///< characters
        std::uint32_t readingAt = kNone; ///< where Reading finds its syllables; kNone: each read alone
        double logProbability = 0;       ///< ln(count / total of all counts)
    };
    /// The syllables of a word, one per character, or nullptr when each character is read alone.
    const TSyllableId* Reading(const TWord& word) const {
        return word.readingAt == kNone ? nullptr : readings.data() + word.readingAt;
    }

    /// The trie of the words: a node per prefix of a word, the root for the empty one.
    static constexpr std::uint32_t kRoot = 0;
    /// The node after node for one more character, or kNone (also after kNone). The trie is a double
    /// array: the child of node for character c is in cell t = base of node + c + 1 when that cell
    /// names node as its parent, so a step is one look-up, and the cell holds the score of its word too.
    std::uint32_t Next(std::uint32_t node, TCharId c) const {
        if (node >= cells.size()) [[unlikely]]
            return kNone;
        const std::uint64_t t = std::uint64_t(cells[node].base) + c + 1;
        return t < cells.size() && cells[t].parent == node ? std::uint32_t(t) : kNone;
    }
    /// The word that ends at node (length 0 if none).
    const TWord& WordAt(std::uint32_t node) const { return words[nodeWord[node]]; }
    /// The log-probability of the word that ends at node, or +infinity if none ends there: one look-up
    /// where the segmentation needs only that.
    double ScoreAt(std::uint32_t node) const { return cells[node].score; }
    /// ScoreAt for the character's own node, from a small table.
    double CharScore(TCharId c) const { return charScore[c]; }
    /// False when no word starts with the two characters first, second; true may be wrong (a filter).
    bool MayStart(TCharId first, TCharId second) const {
        const std::uint32_t bit = PairBit(first, second);
        return pairFilter[bit >> 6] >> (bit & 63) & 1;
    }
    /// ln(1 / total): the log-probability of a character that has no entry of its own.
    double UnknownLogProbability() const { return unknownLogProbability; }

    /// How often the word that ends at node occurs (0 if none ends there).
    std::uint32_t CountAt(std::uint32_t node) const { return counts[nodeWord[node]]; }

    /// The context rules of the word mode that go with the table, in the format of
    /// resources/context-rules.txt (ContextRules.h): those compiled with it, or for a table read from
    /// text the program's own (the file, compiled in).
    std::string_view ContextRulesText() const { return {rulesText.data(), rulesText.size()}; }

private:
    TWordDictionary(const TDictionary& dictionary, std::string_view text, const std::string& name, bool mayBeEmpty);
    TWordDictionary() = default;
    class TReader;
    class TSyllableReader;
    class TBuilder;
    /// Takes the sections of file as the table; check: they come from outside, so every size and every
    /// index in them is checked first.
    void Use(std::shared_ptr<const TCompiledFile> file, bool check);
    /// What the table was compiled on: a hash of the dictionary list's entries.
    static std::uint64_t Fingerprint(const TDictionary& dictionary);

    static std::uint64_t Hash(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }
    static std::uint32_t PairBit(TCharId first, TCharId second) {
        return (std::uint32_t(first) << 16 | second) * 0x9E3779B1u >> 9; // 23 bits
    }

    // The sections, where they lie (the file, or its image made from text), and what they hold.
    std::shared_ptr<const TCompiledFile> file;
    std::span<const char> charKeys;              // 2 bytes (GBK) by character
    std::span<const TCharId> charOfGbk;          // by GBK code, kNoChar for none
    std::span<const TCharId> charOfCodePoint;    // of the BMP, kNoChar for none
    std::span<const TSyllableId> alone;          // by character
    std::span<const TWord> words;                // [0]: the empty word
    std::span<const TSyllableId> readings;       // of all words, one after the other
    std::span<const std::uint32_t> nodeWord;     // by node: index into words, 0 for none
    std::span<const double> charScore;           // by character: the score of its own node
    std::span<const std::uint64_t> pairFilter;   // a bit for the first two characters of each word
    std::span<const std::uint32_t> counts;       // by word
    std::span<const char> rulesText;             // the context rules' file
    // The trie's nodes, as cells of the double array: where the node's children begin, its parent
    // (kNone in a cell that is no node, and in the root's) and the score of the word that ends there
    // (+inf for none).
    struct TCell {
        std::uint32_t base = 0;
        std::uint32_t parent = kNone;
        double score = HUGE_VAL;
    };
    std::span<const TCell> cells;
    double unknownLogProbability = 0;
    std::uint64_t fingerprint = 0;
    std::vector<AnsiString> syllables;           // code page 936, copied from their section
    std::unordered_map<AnsiString, TSyllableId> syllableIndex;
};
