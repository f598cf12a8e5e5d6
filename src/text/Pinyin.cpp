#include "text/Pinyin.h"

#include "text/Utf8.h"

#include <algorithm>
#include <iterator>

namespace {

/// The syllables without their tones: those of the dictionary list and the word table, and the few
/// others of the standard table that have a vowel.
constexpr std::string_view kSyllables[] = {
    "a", "ai", "an", "ang", "ao", "ba", "bai", "ban", "bang", "bao", "bei", "ben", "beng", "bi", "bian",
    "biao", "bie", "bin", "bing", "bo", "bu", "ca", "cai", "can", "cang", "cao", "ce", "cei", "cen", "ceng",
    "cha", "chai", "chan", "chang", "chao", "che", "chen", "cheng", "chi", "chong", "chou", "chu", "chua",
    "chuai", "chuan", "chuang", "chui", "chun", "chuo", "ci", "cong", "cou", "cu", "cuan", "cui", "cun",
    "cuo", "da", "dai", "dan", "dang", "dao", "de", "dei", "den", "deng", "di", "dia", "dian", "diao", "die",
    "ding", "diu", "dong", "dou", "du", "duan", "dui", "dun", "duo", "e", "ei", "en", "eng", "er", "fa",
    "fan", "fang", "fei", "fen", "feng", "fiao", "fo", "fou", "fu", "ga", "gai", "gan", "gang", "gao", "ge",
    "gei", "gen", "geng", "gong", "gou", "gu", "gua", "guai", "guan", "guang", "gui", "gun", "guo", "ha",
    "hai", "han", "hang", "hao", "he", "hei", "hen", "heng", "hong", "hou", "hu", "hua", "huai", "huan",
    "huang", "hui", "hun", "huo", "ji", "jia", "jian", "jiang", "jiao", "jie", "jin", "jing", "jiong", "jiu",
    "ju", "juan", "jue", "jun", "ka", "kai", "kan", "kang", "kao", "ke", "kei", "ken", "keng", "kong", "kou",
    "ku", "kua", "kuai", "kuan", "kuang", "kui", "kun", "kuo", "la", "lai", "lan", "lang", "lao", "le", "lei",
    "leng", "li", "lia", "lian", "liang", "liao", "lie", "lin", "ling", "liu", "lo", "long", "lou", "lu",
    "luan", "lue", "lun", "luo", "lü", "ma", "mai", "man", "mang", "mao", "me", "mei", "men", "meng", "mi",
    "mian", "miao", "mie", "min", "ming", "miu", "mo", "mou", "mu", "na", "nai", "nan", "nang", "nao", "ne",
    "nei", "nen", "neng", "ni", "nian", "niang", "niao", "nie", "nin", "ning", "niu", "nong", "nou", "nu",
    "nuan", "nue", "nun", "nuo", "nü", "o", "ou", "pa", "pai", "pan", "pang", "pao", "pei", "pen", "peng",
    "pi", "pian", "piao", "pie", "pin", "ping", "po", "pou", "pu", "qi", "qia", "qian", "qiang", "qiao",
    "qie", "qin", "qing", "qiong", "qiu", "qu", "quan", "que", "qun", "ran", "rang", "rao", "re", "ren",
    "reng", "ri", "rong", "rou", "ru", "rua", "ruan", "rui", "run", "ruo", "sa", "sai", "san", "sang", "sao",
    "se", "sei", "sen", "seng", "sha", "shai", "shan", "shang", "shao", "she", "shei", "shen", "sheng", "shi",
    "shou", "shu", "shua", "shuai", "shuan", "shuang", "shui", "shun", "shuo", "si", "song", "sou", "su",
    "suan", "sui", "sun", "suo", "ta", "tai", "tan", "tang", "tao", "te", "tei", "teng", "ti", "tian", "tiao",
    "tie", "ting", "tong", "tou", "tu", "tuan", "tui", "tun", "tuo", "wa", "wai", "wan", "wang", "wei", "wen",
    "weng", "wo", "wu", "xi", "xia", "xian", "xiang", "xiao", "xie", "xin", "xing", "xiong", "xiu", "xu",
    "xuan", "xue", "xun", "ya", "yai", "yan", "yang", "yao", "ye", "yi", "yin", "ying", "yo", "yong", "you",
    "yu", "yuan", "yue", "yun", "za", "zai", "zan", "zang", "zao", "ze", "zei", "zen", "zeng", "zha", "zhai",
    "zhan", "zhang", "zhao", "zhe", "zhei", "zhen", "zheng", "zhi", "zhong", "zhou", "zhu", "zhua", "zhuai",
    "zhuan", "zhuang", "zhui", "zhun", "zhuo", "zi", "zong", "zou", "zu", "zuan", "zui", "zun", "zuo",
};

/// The tone letters, by vowel (a e i o u ü) and tone 1 to 4.
constexpr char32_t kToneLetters[6][4] = {
    {U'ā', U'á', U'ǎ', U'à'}, {U'ē', U'é', U'ě', U'è'}, {U'ī', U'í', U'ǐ', U'ì'},
    {U'ō', U'ó', U'ǒ', U'ò'}, {U'ū', U'ú', U'ǔ', U'ù'}, {U'ǖ', U'ǘ', U'ǚ', U'ǜ'},
};
constexpr char32_t kVowels[6] = {U'a', U'e', U'i', U'o', U'u', U'ü'};

/// before + 'syllable' + after, built by appending (GCC 12 warns wrongly about "..." + std::string).
std::string Say(const char* before, std::string_view syllable, const char* after) {
    std::string message(before);
    message.append(syllable).append(after);
    return message;
}

bool IsVowel(char32_t c) {
    return std::find(std::begin(kVowels), std::end(kVowels), c) != std::end(kVowels);
}

/// Where the tone mark of a syllable's letters goes: a or e, the o of ou, else the last vowel.
std::size_t ToneCarrier(const std::u32string& letters) {
    for (const char32_t* first : {U"a", U"e", U"ou"})
        if (const std::size_t at = letters.find(first); at != std::u32string::npos)
            return at;
    for (std::size_t k = letters.size(); k-- > 0;)
        if (IsVowel(letters[k]))
            return k;
    return std::u32string::npos;
}

} // namespace

std::string Pinyin::WhyNotSyllable(std::string_view syllable) {
    std::u32string base;
    std::size_t marked = std::u32string::npos; // where the tone letter is in base
    const auto* p = reinterpret_cast<const unsigned char*>(syllable.data());
    const auto* const end = p + syllable.size();
    while (p < end) {
        const Utf8::TSequence sequence = Utf8::Next(p, end);
        if (sequence.state != Utf8::TSequence::Valid)
            return "the reading is not UTF-8 text";
        p += sequence.length;
        char32_t c = sequence.codePoint;
        for (std::size_t v = 0; v < 6; ++v)
            for (const char32_t letter : kToneLetters[v])
                if (c == letter) {
                    if (marked != std::u32string::npos)
                        return Say("the syllable '", syllable, "' has two tone marks");
                    marked = base.size();
                    c = kVowels[v];
                }
        if (!((c >= U'a' && c <= U'z') || c == U'ü'))
            return "the reading holds a character that is no pinyin letter";
        base.push_back(c);
    }
    std::string spelled; // base in UTF-8, for the look-up
    for (const char32_t c : base)
        spelled += c == U'ü' ? "ü" : std::string(1, char(c));
    if (!std::binary_search(std::begin(kSyllables), std::end(kSyllables), std::string_view(spelled)))
        return Say("'", syllable, "' is no pinyin syllable");
    if (marked == std::u32string::npos)
        return {};
    if (marked != ToneCarrier(base))
        return Say("the tone mark of '", syllable, "' is not on the vowel that carries the tone");
    return {};
}

std::string Pinyin::MarksFromNumber(std::string_view syllable) {
    if (syllable.empty() || syllable.back() < '1' || syllable.back() > '5')
        return std::string(syllable);
    const int tone = syllable.back() - '0';
    std::u32string letters;
    for (std::size_t i = 0; i + 1 < syllable.size(); ++i) {
        const char c = syllable[i];
        if (c == 'v') {
            letters.push_back(U'ü');
        } else if (c == 'u' && i + 2 < syllable.size() && syllable[i + 1] == ':') {
            letters.push_back(U'ü');
            ++i;
        } else {
            letters.push_back(char32_t(static_cast<unsigned char>(c)));
        }
    }
    // ü before e is written u, as the syllables of the table are (lüe → lue).
    if (const std::size_t ue = letters.find(U"üe"); ue != std::u32string::npos)
        letters[ue] = U'u';
    if (tone >= 1 && tone <= 4) {
        if (const std::size_t carrier = ToneCarrier(letters); carrier != std::u32string::npos)
            for (std::size_t v = 0; v < 6; ++v)
                if (kVowels[v] == letters[carrier])
                    letters[carrier] = kToneLetters[v][tone - 1];
    }
    std::string out;
    for (const char32_t c : letters) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}
