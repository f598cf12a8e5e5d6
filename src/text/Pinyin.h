// Pinyin syllables: which spellings are syllables of Hanyu Pinyin, and where the tone mark goes.
#pragma once

#include <string>
#include <string_view>

namespace Pinyin {

/// Why the UTF-8 text is no pinyin syllable with its tone mark in place, or "" when it is one: a
/// syllable of the known set (lower case, ü before e written u as in "lue"), with at most one tone
/// letter (ā á ǎ à … ǖ ǘ ǚ ǜ, precomposed) on the vowel that carries the tone: a or e, the o of ou,
/// else the last vowel. Without a tone letter it is in the neutral tone.
std::string WhyNotSyllable(std::string_view syllable);

/// A syllable written with a tone number 1 to 5 ("zhai2", "lv4", "lu:e4", "de5") in tone marks, UTF-8
/// ("zhái", "lǜ", "luè", "de"): the mark on a or e, the o of ou, else the last vowel; v and u: are ü,
/// and ü before e is written u. A syllable without such a digit at its end comes back as it is.
std::string MarksFromNumber(std::string_view syllable);

} // namespace Pinyin
