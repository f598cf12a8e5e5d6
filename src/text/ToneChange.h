// The tone changes of 一 and 不 as textbooks print them: 一个 yí gè, 一天 yì tiān, 不对 bú duì. The one
// rule that the word mode and the conversion a character at a time both follow.
#pragma once

#include <string_view>

namespace ToneChange {

/// The characters whose tone changes, and those around them that decide, as UTF-8.
constexpr std::string_view kYi = "一";
constexpr std::string_view kBu = "不";
/// Before 一, these make it a number that keeps yī (第一, 十一).
constexpr std::string_view kCountingBefore[] = {"第", "〇", "零", "一", "二", "三", "四", "五", "六",
                                                "七", "八", "九", "十", "百", "千", "万", "亿", "两"};
/// After 一, these make it a digit of a number that keeps yī (一九九八).
constexpr std::string_view kDigitsAfter[] = {"〇", "零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

/// The tone that 一 (yi true) or 不 takes before a syllable of tone next (1 to 4; 0 when the neutral
/// tone has no tone of its own or nothing follows), or 0 when it keeps its own: 一 before a fourth
/// tone is yí (2), before the others yì (4), and keeps yī where it counts; 不 before a fourth tone is
/// bú (2).
constexpr int Changed(bool yi, bool counting, unsigned next) {
    if (yi)
        return counting || next == 0 || next > 4 ? 0 : next == 4 ? 2 : 4;
    return next == 4 ? 2 : 0;
}

} // namespace ToneChange
