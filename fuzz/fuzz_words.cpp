// The word mode against a slow model of its segmentation, and fed in pieces against the whole text.
//
// The text is made of characters of the shipped word table's words (so that words and their overlaps
// come up often), line ends, ASCII and a few other characters, chosen by the fuzzer's bytes. The model
// segments with the dictionary's own look-up of the words that start at a place (MatchPrefix) and
// plain arithmetic; the conversion without its context rules must give the same readings. Then the same
// text, in both forms, fed to the converter in pieces cut where the fuzzer says, must give the whole
// text's output.
#include "WordsOracle.h"

#include "text/CodePage.h"
#include "text/WordConverter.h"
#include "text/WordDictionary.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TTables {
    std::unique_ptr<TDictionary> characters;
    std::unique_ptr<TWordDictionary> words;
    std::vector<AnsiString> pool; // code page 936 characters to make texts of
};

const TTables& Tables() {
    static const TTables tables = [] {
        TTables t;
        t.characters = std::make_unique<TDictionary>(TDictionary::FromText(TDictionary::BuiltInText()));
        t.words = std::make_unique<TWordDictionary>(
            TWordDictionary::FromFile(*t.characters, TWordDictionary::DefaultPath()));
        // The characters of some words of two to four characters, a few times over.
        for (const char* word : {"银行", "行长", "长大", "大夫", "夫人", "人行道", "中华人民共和国", "睡觉", "觉得",
                                 "得到", "了解", "一行", "行走", "地方", "慢慢地", "还有", "还书", "重庆", "重新",
                                 "一只", "只有", "为了", "因为", "设置为", "长得", "睡不着", "中了", "看着"})
            for (std::size_t i = 0; i + 1 < std::string(CodePage::Narrow(QString::fromUtf8(word))).size(); i += 2)
                t.pool.push_back(CodePage::Narrow(QString::fromUtf8(word)).substr(i, 2));
        for (const char* other : {"\r\n", "\n", " ", "a", "1", "，", "。", "😀", "é", "乲"})
            t.pool.push_back(CodePage::Narrow(QString::fromUtf8(other)));
        return t;
    }();
    return tables;
}

/// The readings of a run, the slow way: every candidate of every place from MatchPrefix, scores added up.
std::string ModelSpaced(const TWordDictionary& words, const AnsiString& text) {
    const double logTotal = -words.UnknownLogProbability();
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A run: the double-byte characters of the dictionary list.
        std::size_t end = i;
        while (end + 1 < text.size() &&
               words.CharOfGbk(static_cast<unsigned char>(text[end]), static_cast<unsigned char>(text[end + 1])) !=
                   TWordDictionary::kNoChar)
            end += 2;
        if (end == i) {
            const std::size_t length =
                AnsiText::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
            out.append(text, i, length);
            i += length;
            continue;
        }
        const std::string_view run = std::string_view(text).substr(i, end - i);
        const std::size_t n = run.size() / 2;
        std::vector<double> route(n + 1, 0.0);
        std::vector<std::size_t> length(n, 1);
        std::vector<std::string> reading(n);
        // The places that no word of two or more characters spans: the score starts again there.
        std::vector<bool> free(n + 1, false);
        for (std::size_t k = 0, reach = 0; k < n; ++k) {
            free[k] = reach <= k;
            std::vector<TMatch> matches;
            MatchPrefix(words, run, 2 * k, matches);
            for (const TMatch& match : matches)
                reach = std::max(reach, k + match.length / 2);
        }
        for (std::size_t k = n; k-- > 0;) {
            std::vector<TMatch> matches;
            MatchPrefix(words, run, 2 * k, matches);
            double best = std::log(1.0) - logTotal + route[k + 1];
            for (const TMatch& match : matches) {
                const std::size_t chars = match.length / 2;
                const double score = std::log(double(match.count)) - logTotal + route[k + chars];
                if (chars == 1 || score >= best) {
                    best = score;
                    length[k] = chars;
                    reading[k] = chars >= 2 ? std::string(match.reading) : std::string();
                }
            }
            route[k] = free[k] ? 0.0 : best;
        }
        for (std::size_t k = 0; k < n;) {
            std::size_t from = 0;
            for (std::size_t c = 0; c < length[k]; ++c) {
                std::string syllable;
                if (!reading[k].empty()) {
                    const std::size_t space = reading[k].find(' ', from);
                    syllable = reading[k].substr(from, space - from);
                    from = space + 1;
                } else {
                    const TWordDictionary::TCharId id = words.CharOfGbk(
                        static_cast<unsigned char>(run[2 * (k + c)]), static_cast<unsigned char>(run[2 * (k + c) + 1]));
                    syllable = words.Syllable(words.AloneReading(id));
                }
                out.append(" ").append(syllable).append(" ");
            }
            k += length[k];
        }
        i = end;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TTables& t = Tables();
    if (size < 2)
        return 0;
    AnsiString text;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] >= 0xF0)
            cuts.push_back(data[i] & 0x0F);
        else
            text += t.pool[data[i] % t.pool.size()];
    }

    TWordConverter plain(*t.words, TStyle::FromOptions(true, false), TTextForm::Ansi, false);
    if (plain.Convert(text) != ModelSpaced(*t.words, text))
        std::abort();

    const TTextForm form = data[0] & 1 ? TTextForm::Utf8 : TTextForm::Ansi;
    const TLayout layout = TLayout((data[0] >> 1) % 4);
    const std::string bytes = form == TTextForm::Ansi ? text : CodePage::Widen(text).toStdString();
    TWordConverter converter(*t.words, TStyle{layout, TTones::Marks}, form);
    const std::string whole = converter.Convert(bytes);
    std::string out;
    std::string pending;
    std::size_t at = 0;
    for (std::size_t k = 0; at < bytes.size(); ++k) {
        const std::size_t step = 1 + (cuts.empty() ? 3 : cuts[k % cuts.size()]);
        pending.append(bytes, at, step);
        at += step;
        pending.erase(0, converter.Convert(pending, at >= bytes.size(), out));
    }
    if (!pending.empty() || out != whole)
        std::abort();

    // A long run converted in parts, each ending at a place that no word spans, reads as the whole.
    TWordConverter parts(*t.words, TStyle{layout, TTones::Marks}, form);
    parts.SetLongRun(1 + (data[0] >> 3), std::size_t(-1) / 1024);
    if (parts.Convert(bytes) != whole)
        std::abort();
    return 0;
}
