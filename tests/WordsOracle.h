// The words of a table that start at a place of a text, found the plain way through the table's
// public walk: the oracle that the segmentation's tests and its fuzz target compare against.
#pragma once

#include "text/WordDictionary.h"

#include <string>
#include <string_view>
#include <vector>

/// A word found in a text.
struct TMatch {
    std::size_t length = 0; ///< bytes of text (code page 936) that the word covers
    std::string reading;    ///< one syllable per character, separated by spaces; empty: each read alone
    std::uint32_t count = 0;
};

/// Appends every word of words that starts at byte offset pos of text (code page 936), shortest first;
/// a character alone only when the table has an entry for it.
inline void MatchPrefix(const TWordDictionary& words, std::string_view text, std::size_t pos,
                        std::vector<TMatch>& matches) {
    std::uint32_t node = TWordDictionary::kRoot;
    for (std::size_t i = pos; i + 1 < text.size(); i += 2) {
        const TWordDictionary::TCharId c =
            words.CharOfGbk(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
        if (c == TWordDictionary::kNoChar || (node = words.Next(node, c)) == TWordDictionary::kNone)
            return;
        const TWordDictionary::TWord& word = words.WordAt(node);
        if (word.length == 0)
            continue;
        TMatch match{i + 2 - pos, {}, words.CountAt(node)};
        if (const TWordDictionary::TSyllableId* reading = words.Reading(word))
            for (std::uint32_t k = 0; k < word.length; ++k)
                match.reading.append(k > 0 ? " " : "").append(words.Syllable(reading[k]));
        matches.push_back(std::move(match));
    }
}
