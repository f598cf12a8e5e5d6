// Zhuyin (bopomofo), the script of Taiwan's schoolbooks, for a pinyin syllable: 好 hǎo → ㄏㄠˇ.
#pragma once

#include "text/AnsiText.h"

#include <optional>
#include <string_view>

enum class TTones;

namespace Zhuyin {

/// The zhuyin of a reading of one pinyin syllable (code page 936, with its tone mark, as the dictionary
/// holds it), in code page 936: the symbols, then the tone in the form asked for. In marks, the first
/// tone is unmarked, the second to fourth are ˊ ˇ ˋ after the symbols and the neutral tone is ˙ before
/// them; in numbers a digit 1 to 4 follows as in pinyin. Nothing for a reading that is no syllable.
std::optional<AnsiString> FromPinyin(std::string_view reading, TTones tones);

} // namespace Zhuyin
