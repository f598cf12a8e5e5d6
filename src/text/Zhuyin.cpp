#include "text/Zhuyin.h"

#include "text/Style.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The symbols ㄅ to ㄩ (U+3105..U+3129) lie in code page 936 in the same order, from A8C5.
enum TSymbol : unsigned char {
    B, P, M, F, D, T, N, L, G, K, H, J, Q, X, ZH, CH, SH, R, Z, C, S,
    A, O, E, EH, AI, EI, AO, OU, AN, EN, ANG, ENG, ER, I, U, UE /* ㄩ */,
};

struct TInitial {
    std::string_view pinyin;
    TSymbol symbol;
};
// Two letters before one, so that zh is not read as z.
constexpr TInitial kInitials[] = {
    {"zh", ZH}, {"ch", CH}, {"sh", SH}, {"b", B}, {"p", P}, {"m", M}, {"f", F}, {"d", D}, {"t", T},
    {"n", N},   {"l", L},   {"g", G},   {"k", K}, {"h", H}, {"j", J}, {"q", Q}, {"x", X}, {"r", R},
    {"z", Z},   {"c", C},   {"s", S},
};

constexpr unsigned char kNone = 0xFF;
struct TFinal {
    std::string_view pinyin; // as written after an initial, ü spelled v
    unsigned char symbols[2];
};
constexpr TFinal kFinals[] = {
    {"a", {A, kNone}},     {"o", {O, kNone}},     {"e", {E, kNone}},     {"ai", {AI, kNone}},
    {"ei", {EI, kNone}},   {"ao", {AO, kNone}},   {"ou", {OU, kNone}},   {"an", {AN, kNone}},
    {"en", {EN, kNone}},   {"ang", {ANG, kNone}}, {"eng", {ENG, kNone}}, {"er", {ER, kNone}},
    {"i", {I, kNone}},     {"u", {U, kNone}},     {"v", {UE, kNone}},    {"ia", {I, A}},
    {"ie", {I, EH}},       {"iao", {I, AO}},      {"iu", {I, OU}},       {"ian", {I, AN}},
    {"in", {I, EN}},       {"iang", {I, ANG}},    {"ing", {I, ENG}},     {"io", {I, O}},
    {"iai", {I, AI}},      {"iong", {UE, ENG}},   {"ua", {U, A}},        {"uo", {U, O}},
    {"uai", {U, AI}},      {"ui", {U, EI}},       {"uan", {U, AN}},      {"un", {U, EN}},
    {"uang", {U, ANG}},    {"ong", {U, ENG}},     {"ve", {UE, EH}},      {"van", {UE, AN}},
    {"vn", {UE, EN}},
};

/// before + rest, built by appending (GCC 12 warns wrongly about "..." + std::string).
std::string Join(const char* before, std::string_view rest) {
    std::string joined(before);
    joined.append(rest);
    return joined;
}

/// The spelling with y and w as the final it stands for (yu → v, wei → ui, you → iu…).
std::string WithoutYW(const std::string& s) {
    if (s.empty() || (s[0] != 'y' && s[0] != 'w'))
        return s;
    const std::string_view rest = std::string_view(s).substr(1);
    if (s[0] == 'w')
        return rest == "u" ? "u" : rest == "ei" ? "ui" : rest == "en" ? "un" : rest == "eng" ? "ong" : Join("u", rest);
    if (!rest.empty() && rest[0] == 'u')
        return Join("v", rest.substr(1)); // yu yue yuan yun
    if (rest == "ou")
        return "iu";
    if (rest == "ong")
        return "iong";
    if (!rest.empty() && rest[0] == 'i')
        return std::string(rest); // yi yin ying
    return Join("i", rest); // ya ye yao yan yang yo yai
}

void Put(AnsiString& out, unsigned char symbol) {
    out.push_back(char(0xA8));
    out.push_back(char(0xC5 + symbol));
}

} // namespace

std::optional<AnsiString> Zhuyin::FromPinyin(std::string_view reading, TTones tones) {
    // The letters and the tone, from the form with a digit.
    std::string letters = ToneForm(reading, TTones::Numbers);
    int tone = 0;
    if (!letters.empty() && letters.back() >= '1' && letters.back() <= '4') {
        tone = letters.back() - '0';
        letters.pop_back();
    }
    if (letters.empty() || !std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;

    AnsiString symbols;
    std::string final;
    if (letters == "m" || letters == "n" || letters == "hm") {
        for (const char c : letters)
            Put(symbols, c == 'm' ? M : c == 'n' ? N : H);
    } else if (letters == "zhi" || letters == "chi" || letters == "shi" || letters == "ri" || letters == "zi" ||
               letters == "ci" || letters == "si") {
        Put(symbols, letters == "zhi" ? ZH : letters == "chi" ? CH : letters == "shi" ? SH
                     : letters == "ri"  ? R  : letters == "zi"  ? Z  : letters == "ci"  ? C : S);
    } else {
        final = WithoutYW(letters);
        if (final.size() == letters.size() && (letters[0] != 'y' && letters[0] != 'w')) {
            for (const TInitial& initial : kInitials)
                if (letters.compare(0, initial.pinyin.size(), initial.pinyin) == 0) {
                    Put(symbols, initial.symbol);
                    final = letters.substr(initial.pinyin.size());
                    // After j q x, and in lue nue, u stands for ü.
                    const bool umlaut = initial.symbol == J || initial.symbol == Q || initial.symbol == X ||
                                        ((initial.symbol == L || initial.symbol == N) && final == "ue");
                    if (umlaut && !final.empty() && final[0] == 'u')
                        final[0] = 'v';
                    break;
                }
        }
        const auto found = std::find_if(std::begin(kFinals), std::end(kFinals),
                                        [&](const TFinal& f) { return f.pinyin == final; });
        if (found == std::end(kFinals))
            return std::nullopt;
        for (const unsigned char symbol : found->symbols)
            if (symbol != kNone)
                Put(symbols, symbol);
    }

    AnsiString out;
    if (tones == TTones::Marks && tone == 0)
        out.append("\xA8\x42"); // ˙
    out.append(symbols);
    if (tones == TTones::Marks) {
        static constexpr const char* kMarks[] = {"", "", "\xA8\x40", "\xA1\xA6", "\xA8\x41"}; // ˊ ˇ ˋ
        out.append(kMarks[tone]);
    } else if (tones == TTones::Numbers && tone != 0) {
        out.push_back(char('0' + tone));
    }
    return out;
}
