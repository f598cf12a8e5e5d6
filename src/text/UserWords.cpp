/*
 * Reads the word list line by line, turning each entry into dictionary character ids and places in
 * a shared syllable list, and throws at the first bad line. Afterwards each first character's list
 * of long words is ordered longest first. LongestAt relies on that order, returning the first word
 * that fits. One-character entries go to a separate map that Alone reads.
 */
#include "text/UserWords.h"

#include "text/Lines.h"
#include "text/Pinyin.h"
#include "text/TextCodec.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdlib>

TUserWords::TUserWords(const TWordDictionary& dictionary, std::string_view text, const std::string& name) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3); // a byte-order mark that an editor put there
    // Each distinct syllable is stored once; readings hold places in syllables.
    std::unordered_map<AnsiString, std::uint32_t> syllableIndex;
    TLineSplitter lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        // Builds the error with the current line number; each caller throws it.
        const auto fail = [&](const std::string& what) {
            return TWordTableError(name + ": line " + std::to_string(lines.Number()) + ": " + what);
        };
        // Drops the CR of a CRLF line end.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only a '#' in the first column makes a comment.
        if (line.find_first_not_of(" \t") == line.npos || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        if (tab == line.npos)
            throw fail("not a word list line (a word, a tab and its readings)");
        TWord word;
        const std::string_view characters = line.substr(0, tab);
        for (const auto *p = reinterpret_cast<const unsigned char*>(characters.data()), *e = p + characters.size();
             p < e;) {
            const Utf8::TSequence sequence = Utf8::Next(p, e);
            if (sequence.state != Utf8::TSequence::Valid)
                throw fail("not UTF-8 text");
            const TCharId c = dictionary.CharOfCodePoint(sequence.codePoint);
            if (c == TWordDictionary::kNoChar)
                throw fail("the character '" + std::string(reinterpret_cast<const char*>(p), sequence.length) +
                           "' is not in the dictionary list");
            word.chars.push_back(c);
            p += sequence.length;
        }
        if (word.chars.empty())
            throw fail("the word is empty");
        if (word.chars.size() > TWordDictionary::kLongestWord)
            throw fail("the word has more than " + std::to_string(TWordDictionary::kLongestWord) + " characters");
        std::string_view readings = line.substr(tab + 1);
        while (!readings.empty()) {
            // Spaces and tabs both separate syllables; runs of them give empty pieces, which are
            // skipped.
            const std::size_t space = readings.find_first_of(" \t");
            const std::string_view written = readings.substr(0, space);
            readings.remove_prefix(space == readings.npos ? readings.size() : space + 1);
            if (written.empty())
                continue;
            // Only ASCII letters are lowered, so "Zhai2" reads as "zhai2"; a marked syllable has
            // no digit and passes through MarksFromNumber unchanged.
            std::string lower(written);
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            const std::string marked = Pinyin::MarksFromNumber(lower);
            if (const std::string why = Pinyin::WhyNotSyllable(marked); !why.empty())
                throw fail("'" + std::string(written) + "' is no pinyin syllable");
            AnsiString syllable;
            TextCodec::Utf8ToGb18030(marked, syllable);
            // A repeated syllable reuses its place: "háng zhǎng" followed by an entry "háng" gives
            // places 0, 1 and then 0.
            const auto [found, added] = syllableIndex.emplace(syllable, std::uint32_t(syllables.size()));
            if (added)
                syllables.push_back(syllable);
            word.reading.push_back(found->second);
        }
        if (word.reading.size() != word.chars.size())
            throw fail("the word has " + std::to_string(word.chars.size()) + " characters but " +
                       std::to_string(word.reading.size()) + " syllables");
        const auto index = std::uint32_t(words.size());
        // A later one-character line replaces an earlier one; longer words all go to byFirst.
        if (word.chars.size() == 1)
            alone[word.chars[0]] = index; // a later line wins
        else
            byFirst[word.chars[0]].push_back(index);
        longest = std::max(longest, word.chars.size());
        words.push_back(std::move(word));
    }
    // stable_sort keeps file order among words of equal length, so of two identical words the
    // earlier line is found first.
    for (auto& [first, list] : byFirst)
        std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
            return words[a].chars.size() > words[b].chars.size();
        });
}

TUserWords TUserWords::FromFile(const TWordDictionary& dictionary, const std::string& path) {
    return TUserWords(dictionary, TWordDictionary::ReadFile(path, "word list"), path);
}

std::string TUserWords::DefaultPath() {
    // Only an absolute XDG_CONFIG_HOME is used; without HOME the path starts at the root.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/morvane/words.txt";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/morvane/words.txt";
}

const TUserWords::TWord* TUserWords::LongestAt(const TCharId* chars, std::size_t left) const {
    // chars[0] is read, so left must be at least 1.
    const auto found = byFirst.find(chars[0]);
    if (found == byFirst.end())
        return nullptr;
    for (const std::uint32_t index : found->second) {
        const TWord& word = words[index];
        // The first character already matched through byFirst; a word longer than left is skipped
        // before any read past chars[left-1].
        if (word.chars.size() <= left && std::equal(word.chars.begin() + 1, word.chars.end(), chars + 1))
            return &word;
    }
    return nullptr;
}

const std::uint32_t* TUserWords::Alone(TCharId c) const {
    const auto found = alone.find(c);
    // Points to the first syllable place of the entry's reading, held in words, so it is valid
    // while this list lives unchanged.
    return found == alone.end() ? nullptr : &words[found->second].reading[0];
}
