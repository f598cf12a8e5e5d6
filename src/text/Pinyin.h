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

} // namespace Pinyin
