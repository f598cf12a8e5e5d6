#include "text/WordConverter.h"

#include "text/ContextRules.h"
#include "text/Lines.h"
#include "text/Pinyin.h"
#include "text/TextCodec.h"
#include "text/ToneChange.h"
#include "text/Utf8.h"

#include <span>
#include <tuple>

#include <algorithm>
#include <cmath>

using TCharId = TWordDictionary::TCharId;
using TSyllableId = TWordDictionary::TSyllableId;

namespace {

AnsiString Narrow(std::string_view utf8) {
    std::string gbk;
    TextCodec::Utf8ToGb18030(utf8, gbk);
    return gbk;
}

/// The character of the table for a character in UTF-8, or kNoChar.
TCharId CharOf(const TWordDictionary& words, std::string_view utf8) {
    const AnsiString gbk = Narrow(utf8);
    return gbk.size() == 2 ? words.CharOfGbk(static_cast<unsigned char>(gbk[0]), static_cast<unsigned char>(gbk[1]))
                           : TWordDictionary::kNoChar;
}

} // namespace

/// The context rules that go with the table (resources/context-rules.txt), with their characters and
/// syllables looked up in it.
struct TWordConverter::TRules {
    static constexpr TSyllableId kNoSyllable = TWordDictionary::kNoSyllable;
    /// Any character, or none ("-" in the file); and a character that never comes (one the list lacks).
    static constexpr TCharId kAny = 0xFFFE, kNever = 0xFFFD;

    enum class TKind { AfterNumeral, AfterWord, AfterPiece, BeforePiece, RunEnd, Neighbours };
    struct TRule {
        TKind kind;
        TCharId c;
        TSyllableId reading;
        TSyllableId otherwise = kNoSyllable; // after-word, elsewhere
        TCharId before = kAny, after = kAny; // neighbours; after: after-numeral's and after-piece's exception
        const std::vector<std::vector<TCharId>>* set = nullptr; // after-word's exception, after- and before-piece's pieces
    };

    explicit TRules(const TWordDictionary& words) : words(words) {
        // A rule whose characters the dictionary list lacks is left out; a set keeps what the list has.
        std::unordered_map<std::string, std::vector<std::vector<TCharId>>> named;
        const auto setOf = [&](const std::string& name) { return &named[name]; };
        for (const std::vector<std::string>& f : ContextRules::Read(words.ContextRulesText())) {
            if (f[0] == "set") {
                std::vector<std::vector<TCharId>>& items = *setOf(f[1]);
                for (std::size_t from = 0; from <= f[2].size();) {
                    const std::size_t space = std::min(f[2].find(' ', from), f[2].size());
                    if (std::vector<TCharId> ids = Chars(f[2].substr(from, space - from)); !In(ids, TWordDictionary::kNoChar))
                        items.push_back(std::move(ids));
                    from = space + 1;
                }
                continue;
            }
            TRule rule{};
            rule.c = Char(f[1]);
            const std::string_view kind = f[0];
            if (kind == "after-numeral") {
                rule = {TKind::AfterNumeral, rule.c, Syllable(f[2]), kNoSyllable, kAny, Exception(f[3]), nullptr};
            } else if (kind == "after-word") {
                rule = {TKind::AfterWord, rule.c, Syllable(f[2]), Syllable(f[3]), kAny, kAny, f[4] == "-" ? nullptr : setOf(f[4])};
            } else if (kind == "after-piece") {
                rule = {TKind::AfterPiece, rule.c, Syllable(f[2]), kNoSyllable, kAny, Exception(f[4]), setOf(f[3])};
            } else if (kind == "before-piece") {
                rule = {TKind::BeforePiece, rule.c, Syllable(f[2]), kNoSyllable, kAny, kAny, setOf(f[3])};
            } else if (kind == "run-end") {
                rule = {TKind::RunEnd, rule.c, Syllable(f[2])};
            } else {
                rule = {TKind::Neighbours, rule.c, Syllable(f[4]), kNoSyllable, Char(f[2]), Char(f[3]), nullptr};
            }
            if (rule.c != TWordDictionary::kNoChar && rule.c != kAny && rule.before != TWordDictionary::kNoChar &&
                rule.after != TWordDictionary::kNoChar)
                rules.push_back(rule);
        }
        numerals = named["numerals"];
        sets = std::move(named);
        // The sets moved: the rules point into the map's nodes, which stay where they are.
        // The rules by character, each character's in the file's order: only a character's own rules
        // are tried, and the first that holds still decides.
        std::stable_sort(rules.begin(), rules.end(), [](const TRule& a, const TRule& b) { return a.c < b.c; });
        firstRule.assign(std::size_t(words.CharCount()) + 1, 0);
        for (const TRule& rule : rules)
            ++firstRule[std::size_t(rule.c) + 1];
        for (std::size_t c = 0; c < words.CharCount(); ++c)
            firstRule[c + 1] += firstRule[c];
    }

    /// The rules of character c.
    std::span<const TRule> RulesOf(TCharId c) const {
        return std::span<const TRule>(rules).subspan(firstRule[c], firstRule[std::size_t(c) + 1] - firstRule[c]);
    }

    /// The character of a key in UTF-8, kAny for "-", kNoChar when the list lacks it.
    TCharId Char(std::string_view utf8) const { return utf8 == "-" ? kAny : CharOf(words, utf8); }
    /// A character that keeps a rule from applying: kNever for "-" or one the list lacks.
    TCharId Exception(std::string_view utf8) const {
        const TCharId c = Char(utf8);
        return c == kAny || c == TWordDictionary::kNoChar ? kNever : c;
    }
    std::vector<TCharId> Chars(std::string_view utf8) const {
        std::string gbk;
        TextCodec::Utf8ToGb18030(utf8, gbk);
        std::vector<TCharId> chars;
        for (std::size_t i = 0; i + 1 < gbk.size(); i += 2)
            chars.push_back(words.CharOfGbk(static_cast<unsigned char>(gbk[i]), static_cast<unsigned char>(gbk[i + 1])));
        return chars;
    }
    TSyllableId Syllable(std::string_view utf8) const {
        if (utf8 == "-")
            return kNoSyllable;
        std::string gbk;
        TextCodec::Utf8ToGb18030(utf8, gbk);
        return words.FindSyllable(gbk);
    }
    static bool In(const std::vector<TCharId>& set, TCharId c) {
        return std::find(set.begin(), set.end(), c) != set.end();
    }
    static bool InSet(const std::vector<std::vector<TCharId>>* set, TCharId c) {
        return set && std::any_of(set->begin(), set->end(),
                                  [&](const std::vector<TCharId>& item) { return item.size() == 1 && item[0] == c; });
    }

    const TWordDictionary& words;
    std::vector<TRule> rules;
    std::vector<std::uint32_t> firstRule; // by character: where its rules begin in rules
    std::vector<std::vector<TCharId>> numerals;
    std::unordered_map<std::string, std::vector<std::vector<TCharId>>> sets;
};

TWordConverter::TWordConverter(const TWordDictionary& words, const TStyle& style, TTextForm form, bool contextRules)
    : words(words), styler(style, form), form(form),
      rules(contextRules ? std::make_shared<const TRules>(words) : nullptr) {
    // Each syllable styled once; the layouts that do not repeat the key are put together here too.
    syllables.reserve(words.SyllableCount());
    for (std::size_t id = 0; id < words.SyllableCount(); ++id)
        AddSyllable(words.Syllable(TSyllableId(id)));
}

std::size_t TWordConverter::Convert(std::string_view text, bool last, std::string& out) {
    std::size_t done = 0;
    for (bool cut = true; cut;)
        done += ConvertPart(text.substr(done), last, out, cut);
    return done;
}

std::string TWordConverter::Convert(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    Convert(text, true, out);
    return out;
}

std::size_t TWordConverter::ConvertPart(std::string_view text, bool last, std::string& out, bool& cut) {
    cut = false;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t copied = 0; // text before this is in out
    std::size_t runStart = std::string_view::npos;
    std::size_t tryAt = longRun; // bytes of the run at which a part is tried next
    std::size_t i = 0;
    while (i < size) {
        const unsigned b = bytes[i];
        std::size_t length = 1;
        TCharId c = TWordDictionary::kNoChar;
        if (form == TTextForm::Ansi) {
            if (AnsiText::IsLeadByte(static_cast<unsigned char>(b))) {
                length = 2;
                if (i + 1 < size)
                    c = words.CharOfGbk(static_cast<unsigned char>(b), bytes[i + 1]);
            }
        } else if (b >= 0x80) {
            length = Utf8::SequenceLength(static_cast<unsigned char>(b));
            if (i + length <= size && length <= 3)
                c = words.CharOfCodePoint(length == 3 ? Utf8::DecodeValid(bytes + i, 3) : Utf8::DecodeValid(bytes + i, 2));
        }
        if (i + length > size) {
            if (!last)
                break; // a character cut off: it waits for the next piece
            length = size - i;
        }
        if (c != TWordDictionary::kNoChar) {
            if (runStart == std::string_view::npos) {
                out.append(text, copied, i - copied);
                runStart = i;
                // A run that a part before left goes on here: its last piece comes first.
                run.assign(i == 0 ? carriedChars.begin() : carriedChars.end(), carriedChars.end());
                runBytes.assign(run.size(), 0);
                carried = run.size();
                if (context)
                    context->before.assign(context->passed, context->passedCount);
            }
            run.push_back(c);
            runBytes.push_back(length);
            if (context)
                Passed(context->codePoint[c]);
        } else {
            if (runStart != std::string_view::npos) {
                if (context && !After(text, i, last))
                    break; // the model's view after the run waits for the next piece
                ConvertRun(text.substr(0, i), runStart, out);
                runStart = std::string_view::npos;
                copied = i;
            }
            if (context)
                Passed(CodePoint(bytes + i, length));
        }
        if (!carriedChars.empty()) [[unlikely]]
            carriedChars.clear(); // past the place where a carried run could go on
        i += length;
        if (runStart != std::string_view::npos && i - runStart >= tryAt) {
            if (const std::size_t part = ConvertPartOfRun(text, runStart, out); part != std::string_view::npos) {
                cut = true;
                return runStart + part;
            }
            tryAt += longRun;
            if (tryAt > cutAnyway * longRun) {
                if (context)
                    context->after.clear();
                ConvertRun(text.substr(0, i), runStart, out);
                runStart = std::string_view::npos;
                copied = i;
                tryAt = longRun;
            }
        }
    }
    if (runStart != std::string_view::npos) {
        if (!last) {
            // The run may go on in the next piece, which begins with it.
            carriedChars.assign(run.begin(), run.begin() + std::ptrdiff_t(carried));
            if (context) {
                std::copy(context->before.begin(), context->before.end(), context->passed);
                context->passedCount = context->before.size();
            }
            return runStart;
        }
        if (context)
            After(text, i, last);
        ConvertRun(text.substr(0, i), runStart, out);
        copied = i;
    }
    out.append(text, copied, i - copied);
    return i;
}

void TWordConverter::ConvertRun(std::string_view text, std::size_t runStart, std::string& out) {
    const std::size_t n = run.size();
    ReadRun(carried, n);
    Decide(carried, n);
    std::size_t at = runStart;
    for (std::size_t k = carried; k < n; ++k) {
        Put(text.substr(at, runBytes[k]), readings[k], out);
        at += runBytes[k];
    }
}

std::size_t TWordConverter::ConvertPartOfRun(std::string_view text, std::size_t runStart, std::string& out) {
    // The places after the carried piece that no word spans, as far as the run is known: a word that
    // reaches its end may go on beyond it. The part ends at such a place, cut; the readings before it
    // may look at the character after it (the context rules at cut look at the piece after cut), so a
    // second such place, next, must come at least two characters after it.
    const std::size_t n = run.size();
    const std::size_t userLongest = user ? user->LongestWord() : 0;
    std::size_t reach = carried; // the farthest end of a word that starts before place i
    std::size_t cut = 0, next = 0, last = 0, beforeLast = 0; // 0: none
    for (std::size_t i = carried; i < n && reach <= n; ++i) {
        if (i > carried && reach <= i) {
            // The latest such place at least two characters before i.
            if (const std::size_t before = last != 0 && last + 2 <= i ? last : beforeLast; before != 0)
                std::tie(cut, next) = std::pair(before, i);
            beforeLast = last;
            last = i;
        }
        std::uint32_t node = words.Next(TWordDictionary::kRoot, run[i]);
        for (std::size_t j = i + 1; node != TWordDictionary::kNone; ++j) {
            if (j == n) {
                reach = n + 1;
                break;
            }
            node = words.Next(node, run[j]);
            if (node != TWordDictionary::kNone && words.ScoreAt(node) != HUGE_VAL)
                reach = std::max(reach, j + 1);
        }
        // A word of the user's list spans places too (near the end, it may go on beyond it).
        if (userLongest >= 2) {
            if (i + userLongest > n)
                reach = n + 1;
            else if (const TUserWords::TWord* word = user->LongestAt(&run[i], n - i))
                reach = std::max(reach, i + word->chars.size());
        }
    }
    if (cut == 0)
        return std::string_view::npos;
    if (context)
        context->after.clear(); // the run goes on: the model sees it up to where it is known
    ReadRun(carried, next);
    Decide(carried, cut + 1);
    std::size_t at = runStart;
    for (std::size_t k = carried; k < cut; ++k) {
        Put(text.substr(at, runBytes[k]), readings[k], out);
        at += runBytes[k];
    }
    carriedChars.assign(run.begin() + pieceStart[cut - 1], run.begin() + std::ptrdiff_t(cut));
    if (context) {
        // What the model sees before the next part: the characters before the cut.
        context->passedCount = 0;
        std::u32string passed = context->before;
        for (std::size_t k = carried; k < cut; ++k)
            passed.push_back(context->codePoint[run[k]]);
        for (const char32_t c : passed)
            Passed(c);
    }
    return at - runStart;
}

void TWordConverter::Decide(std::size_t from, std::size_t to) {
    if (rules)
        ApplyRules(from, to);
    if (context)
        ApplyModel(from, to);
    if (sandhi)
        ApplySandhi(from, to);
}

void TWordConverter::ReadRun(std::size_t from, std::size_t to) {
    const std::vector<TCharId>& chars = run;
    const std::size_t n = chars.size();
    if (readings.size() < n) {
        readings.resize(n);
        pieceStart.resize(n);
        pieceLength.resize(n);
        fixed.resize(n);
        decided.resize(n);
    }
    // The carried piece before from stays one piece.
    for (std::size_t k = 0; k < from; ++k) {
        pieceStart[k] = 0;
        pieceLength[k] = std::uint32_t(from);
    }
    if (!user) {
        Segment(from, to);
        return;
    }
    // The words of the user's list, the longest first from left to right, and the stretches between.
    std::fill(fixed.begin() + std::ptrdiff_t(from), fixed.begin() + std::ptrdiff_t(to), 0);
    std::size_t stretch = from;
    for (std::size_t i = from; i < to;) {
        const TUserWords::TWord* word = user->LongestAt(&chars[i], to - i);
        if (!word) {
            ++i;
            continue;
        }
        Segment(stretch, i);
        const std::size_t length = word->chars.size();
        for (std::size_t k = 0; k < length; ++k) {
            readings[i + k] = userSyllables[word->reading[k]];
            pieceStart[i + k] = std::uint32_t(i);
            pieceLength[i + k] = std::uint32_t(length);
            fixed[i + k] = 1;
            decided[i + k] = 1;
        }
        i += length;
        stretch = i;
    }
    Segment(stretch, to);
}

void TWordConverter::Segment(std::size_t from, std::size_t to) {
    const std::vector<TCharId>& chars = run;
    // The words of two or more characters at each place, shortest first, and the places that no word
    // spans: there the segmentation splits by itself, and the score starts again from 0, so that a
    // choice never depends on text beyond such a place (nor does its rounding).
    // firstCandidate[i] holds where the words of place i begin in candidates, and kFree when it is free.
    constexpr std::uint32_t kFree = 0x80000000u;
    if (firstCandidate.size() < to + 1)
        firstCandidate.resize(to + 1);
    candidates.clear();
    std::size_t reach = from;
    for (std::size_t i = from; i < to; ++i) {
        firstCandidate[i] = std::uint32_t(candidates.size()) | (reach <= i ? kFree : 0);
        if (i + 1 < to && words.MayStart(chars[i], chars[i + 1])) {
            std::uint32_t node = words.Next(TWordDictionary::kRoot, chars[i]);
            for (std::size_t j = i + 1; j < to; ++j) {
                node = words.Next(node, chars[j]);
                if (node == TWordDictionary::kNone)
                    break;
                if (words.ScoreAt(node) != HUGE_VAL) {
                    candidates.emplace_back(std::uint32_t(j + 1), node);
                    reach = std::max(reach, j + 1);
                }
            }
        }
    }
    firstCandidate[to] = std::uint32_t(candidates.size());
    // The most likely segmentation, from the end: route[i] is the best score of chars[i..) up to the
    // next free place, choice[i] the trie node of the word that starts it there (kNone: the character
    // alone, without an entry).
    if (route.size() < to + 1) {
        route.resize(to + 1);
        choice.resize(to + 1);
    }
    route[to] = 0.0;
    for (std::size_t i = to; i-- > from;) {
        // The character alone: its own entry's score, or that of a character without one.
        const double alone = words.CharScore(chars[i]);
        double best = (alone != HUGE_VAL ? alone : words.UnknownLogProbability()) + route[i + 1];
        std::uint32_t bestNode = alone != HUGE_VAL ? words.Next(TWordDictionary::kRoot, chars[i]) : TWordDictionary::kNone;
        // Then the longer words, ties going to the longer word, which comes later.
        const std::uint32_t end = firstCandidate[i + 1] & ~kFree;
        for (std::uint32_t k = firstCandidate[i] & ~kFree; k < end; ++k) {
            const auto [last, node] = candidates[k];
            if (const double score = words.ScoreAt(node) + route[last]; score >= best) {
                best = score;
                bestNode = node;
            }
        }
        route[i] = firstCandidate[i] & kFree ? 0.0 : best;
        choice[i] = bestNode;
    }
    for (std::size_t i = from; i < to;) {
        const std::uint32_t node = choice[i];
        const TWordDictionary::TWord* word = node == TWordDictionary::kNone ? nullptr : &words.WordAt(node);
        const std::size_t length = word ? word->length : 1;
        const TSyllableId* reading = word ? words.Reading(*word) : nullptr;
        const bool fromWord = length >= 2 && reading;
        for (std::size_t k = 0; k < length; ++k) {
            readings[i + k] = fromWord ? reading[k] : AloneReading(chars[i + k], i + k);
            decided[i + k] = (fromWord && syllableTones[reading[k]] != 0) || (user && fixed[i + k]);
            pieceStart[i + k] = std::uint32_t(i);
            pieceLength[i + k] = std::uint32_t(length);
        }
        i += length;
    }
}

void TWordConverter::ApplyRules(std::size_t from, std::size_t to) {
    // Each rule looks only at the characters and the pieces of the segmentation, never at a reading
    // that another rule gave; for each character the first rule whose condition holds decides.
    const TRules& r = *rules;
    const std::vector<TCharId>& chars = run;
    const std::size_t n = chars.size();
    // Whether the piece of the segmentation that starts at place start is one of the set's.
    const auto pieceIn = [&](const std::vector<std::vector<TCharId>>* set, std::size_t start) {
        return std::any_of(set->begin(), set->end(), [&](const std::vector<TCharId>& piece) {
            return piece.size() == pieceLength[start] &&
                   std::equal(piece.begin(), piece.end(), chars.begin() + std::ptrdiff_t(start));
        });
    };
    for (std::size_t i = from; i < to; ++i) {
        if (user && fixed[i])
            continue; // the user's own reading
        const TCharId c = chars[i];
        const TCharId before = i > 0 ? chars[i - 1] : TWordDictionary::kNoChar;
        const TCharId after = i + 1 < n ? chars[i + 1] : TWordDictionary::kNoChar;
        const bool alone = pieceLength[i] == 1;
        const bool afterLong = pieceStart[i] == i && i > 0 && pieceLength[i - 1] >= 2;
        for (const TRules::TRule& rule : r.RulesOf(c)) {
            TSyllableId reading = TRules::kNoSyllable;
            bool holds = false;
            switch (rule.kind) {
            case TRules::TKind::AfterNumeral:
                // Alone or ending a two-character piece that the numeral begins (一行), but not before
                // the exception (一行人 xíng).
                holds = TRules::InSet(&r.numerals, before) && (alone || (pieceLength[i] == 2 && pieceStart[i] + 1 == i));
                if (holds && after != rule.after)
                    reading = rule.reading;
                break;
            case TRules::TKind::AfterWord:
                if (alone && afterLong) {
                    holds = !TRules::InSet(rule.set, after);
                    reading = holds ? rule.reading : TRules::kNoSyllable;
                } else if (alone) {
                    reading = rule.otherwise;
                    holds = reading != TRules::kNoSyllable;
                }
                break;
            case TRules::TKind::AfterPiece:
                holds = alone && i > 0 && after != rule.after && pieceIn(rule.set, pieceStart[i - 1]);
                reading = rule.reading;
                break;
            case TRules::TKind::BeforePiece:
                holds = alone && i + 1 < n && pieceIn(rule.set, i + 1);
                reading = rule.reading;
                break;
            case TRules::TKind::RunEnd:
                holds = alone && i + 1 == n;
                reading = rule.reading;
                break;
            case TRules::TKind::Neighbours:
                holds = alone && (rule.before == TRules::kAny || (before == rule.before && pieceLength[i - 1] == 1)) &&
                        (rule.after == TRules::kAny || (after == rule.after && pieceLength[i + 1] == 1));
                reading = rule.reading;
                break;
            }
            if (!holds)
                continue;
            if (reading != TRules::kNoSyllable) {
                readings[i] = reading;
                decided[i] = 1;
            }
            break;
        }
    }
}

TSyllableId TWordConverter::AloneReading(TCharId c, std::size_t at) {
    if (user) {
        if (const std::uint32_t* reading = user->Alone(c)) {
            fixed[at] = 1;
            decided[at] = 1;
            return userSyllables[*reading];
        }
    }
    return words.AloneReading(c);
}

void TWordConverter::ApplySandhi(std::size_t from, std::size_t to) {
    // Only where 一 or 不 begins a word or stands alone: inside a word they keep their reading (统一战线,
    // 差不多). Before a neutral tone the syllable's tone alone counts (一个 yí ge); at the end of a run
    // nothing follows.
    const std::size_t n = run.size();
    for (std::size_t i = from; i < to; ++i) {
        const TCharId c = run[i];
        if ((c != change.yi || readings[i] != change.yi1) && (c != change.bu || readings[i] != change.bu4))
            continue;
        if ((user && fixed[i]) || i + 1 == n || pieceStart[i] != i)
            continue;
        unsigned tone = syllableTones[readings[i + 1]];
        if (tone == 0)
            tone = syllableTones[words.AloneReading(run[i + 1])];
        const bool counting = (i > 0 && TRules::In(change.countingBefore, run[i - 1])) ||
                              TRules::In(change.digitsAfter, run[i + 1]);
        const int changed = ToneChange::Changed(c == change.yi, counting, tone);
        if (changed != 0)
            readings[i] = c == change.bu ? change.bu2 : changed == 2 ? change.yi2 : change.yi4;
    }
}

void TWordConverter::ApplyModel(std::size_t from, std::size_t to) {
    TModel& m = *context;
    m.places.clear();
    for (std::size_t k = from; k < to; ++k)
        if (!decided[k] && m.choiceFirst[run[k]] != m.choiceFirst[run[k] + 1])
            m.places.push_back(k);
    if (m.places.empty())
        return;
    // The run from its first character that is not carried over, with what the model may see around it;
    // it reads each place with up to kContextSpan characters on either side.
    m.sentence.clear();
    for (const char32_t c : m.before)
        m.sentence.push_back(m.model->CharacterId(c));
    for (std::size_t k = carried; k < run.size(); ++k)
        m.sentence.push_back(m.id[run[k]]);
    for (const char32_t c : m.after)
        m.sentence.push_back(m.model->CharacterId(c));
    const std::span<const std::uint32_t> sentence(m.sentence);
    for (const std::size_t k : m.places) {
        const std::size_t at = m.before.size() + k - carried;
        const std::size_t first = at > kContextSpan ? at - kContextSpan : 0;
        const std::size_t end = std::min(sentence.size(), at + kContextSpan + 1);
        const std::size_t position = at - first;
        const TCharId c = run[k];
        const std::uint32_t from = m.choiceFirst[c], to = m.choiceFirst[c + 1];
        const auto choose = [&] {
            m.run->RunIds(sentence.subspan(first, end - first), {&position, 1});
            const std::span<const int> choices(m.choiceReading.data() + from, to - from);
            return int(std::find(choices.begin(), choices.end(), m.run->Best(position, choices)) - choices.begin());
        };
        int choice;
        if (m.remembered.empty()) {
            choice = choose();
        } else {
            // The same window (the same characters around the same one) gives the same choice: running
            // text repeats its phrases, so the last choice of each window is kept.
            std::uint64_t key[2] = {std::uint64_t(end - first) << 3 | position, 0};
            for (std::size_t i = first; i < end; ++i) {
                const std::size_t bit = 6 + 13 * (i - first);
                key[bit / 64] |= std::uint64_t(sentence[i]) << (bit % 64);
                if (bit % 64 > 51) // the bits of the id that did not fit go into the next word
                    key[1] |= std::uint64_t(sentence[i]) >> (64 - bit % 64);
            }
            TModel::TRemembered& slot =
                m.remembered[(key[0] * 0x9E3779B97F4A7C15ull ^ key[1] * 0xC2B2AE3D27D4EB4Full) >> 48];
            if (slot.choice < 0 || slot.key[0] != key[0] || slot.key[1] != key[1])
                slot = {{key[0], key[1]}, choose()};
            choice = slot.choice;
        }
        readings[k] = m.choiceSyllable[from + std::size_t(choice)];
    }
}

TWordConverter::TModel::TModel() = default;

void TWordConverter::SetContextModel(const TContextModel* model) {
    if (!model) {
        context.reset();
        return;
    }
    TModel& m = context.emplace();
    m.model = model;
    m.run.emplace(*model);
    const std::size_t count = words.CharCount();
    m.codePoint.assign(count, 0);
    for (char32_t cp = 0; cp < 0x10000; ++cp)
        if (const TCharId c = words.CharOfCodePoint(cp); c != TWordDictionary::kNoChar)
            m.codePoint[c] = cp;
    std::vector<TSyllableId> syllableOf(std::size_t(model->ReadingCount()), TWordDictionary::kNoSyllable);
    m.id.resize(count);
    m.choiceFirst.resize(count + 1);
    for (std::size_t c = 0; c < count; ++c) {
        m.id[c] = model->CharacterId(m.codePoint[c]);
        m.choiceFirst[c] = std::uint32_t(m.choiceReading.size());
        for (const std::uint16_t r : model->Choices(m.codePoint[c])) {
            TSyllableId& syllable = syllableOf[r];
            if (syllable == TWordDictionary::kNoSyllable)
                syllable = Syllable(Narrow(Pinyin::MarksFromNumber(model->Reading(r))));
            m.choiceReading.push_back(r);
            m.choiceSyllable.push_back(syllable);
        }
        // Only where the character's own reading is one of the choices: a dictionary list or a table in
        // another spelling keeps its readings.
        const auto own = m.choiceSyllable.begin() + m.choiceFirst[c];
        if (std::find(own, m.choiceSyllable.end(), words.AloneReading(TCharId(c))) == m.choiceSyllable.end()) {
            m.choiceReading.resize(m.choiceFirst[c]);
            m.choiceSyllable.resize(m.choiceFirst[c]);
        }
    }
    m.choiceFirst[count] = std::uint32_t(m.choiceReading.size());
    if (form == TTextForm::Ansi)
        m.gbk.assign(0x10000, 0);
    if (model->Vocabulary() <= 1u << 13) // ids of 13 bits make a window's key
        m.remembered.resize(std::size_t(1) << 16);
}

char32_t TWordConverter::CodePoint(const unsigned char* p, std::size_t length) {
    if (form != TTextForm::Ansi)
        return Utf8::DecodeValid(p, length);
    if (length != 2)
        return p[0];
    char32_t& known = context->gbk[std::size_t(p[0]) << 8 | p[1]];
    if (known == 0) {
        std::string utf8;
        TextCodec::Gb18030ToUtf8(std::string_view(reinterpret_cast<const char*>(p), 2), utf8);
        known = utf8.empty() ? 0xFFFD : Utf8::DecodeValid(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
    }
    return known;
}

void TWordConverter::Passed(char32_t c) {
    TModel& m = *context;
    if (c == U'\n') {
        m.passedCount = 0;
    } else if (m.passedCount < kContextSpan) {
        m.passed[m.passedCount++] = c;
    } else {
        std::copy(m.passed + 1, m.passed + kContextSpan, m.passed);
        m.passed[kContextSpan - 1] = c;
    }
}

bool TWordConverter::After(std::string_view text, std::size_t at, bool last) {
    TModel& m = *context;
    m.after.clear();
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (m.after.size() < kContextSpan) {
        if (at == text.size())
            return last;
        const std::size_t length = form == TTextForm::Ansi ? (AnsiText::IsLeadByte(bytes[at]) ? 2 : 1)
                                                           : Utf8::SequenceLength(bytes[at]);
        if (at + length > text.size())
            return last;
        const char32_t c = CodePoint(bytes + at, length);
        if (c == U'\n')
            return true;
        m.after.push_back(c);
        at += length;
    }
    return true;
}

void TWordConverter::SetSandhi(bool on) {
    sandhi = on;
    if (!on)
        return;
    change.yi = CharOf(words, ToneChange::kYi);
    change.bu = CharOf(words, ToneChange::kBu);
    change.yi1 = Syllable(Narrow("yī"));
    change.yi2 = Syllable(Narrow("yí"));
    change.yi4 = Syllable(Narrow("yì"));
    change.bu4 = Syllable(Narrow("bù"));
    change.bu2 = Syllable(Narrow("bú"));
    change.countingBefore.clear();
    change.digitsAfter.clear();
    for (const std::string_view c : ToneChange::kCountingBefore)
        if (const TCharId id = CharOf(words, c); id != TWordDictionary::kNoChar)
            change.countingBefore.push_back(id);
    for (const std::string_view c : ToneChange::kDigitsAfter)
        if (const TCharId id = CharOf(words, c); id != TWordDictionary::kNoChar)
            change.digitsAfter.push_back(id);
}

void TWordConverter::SetUserWords(const TUserWords* list) {
    user = list && !list->Empty() ? list : nullptr;
    userSyllables.clear();
    if (user)
        for (const AnsiString& syllable : user->Syllables())
            userSyllables.push_back(Syllable(syllable));
}

TSyllableId TWordConverter::Syllable(const AnsiString& syllable) {
    if (const TSyllableId id = words.FindSyllable(syllable); id != TWordDictionary::kNoSyllable)
        return id;
    const auto [found, added] = extraSyllables.emplace(syllable, TSyllableId(syllables.size()));
    if (added)
        AddSyllable(syllable);
    return found->second;
}

void TWordConverter::AddSyllable(std::string_view syllable) {
    std::string styled;
    if (styler.RepeatsKey()) {
        if (const std::string* toned = styler.Toned(syllable))
            styled = *toned;
    } else {
        styler.Append({}, syllable, styled);
    }
    syllables.push_back(std::move(styled));
    const AnsiString numbered = ToneForm(syllable, TTones::Numbers);
    syllableTones.push_back(!numbered.empty() && numbered.back() >= '1' && numbered.back() <= '4'
                                ? static_cast<unsigned char>(numbered.back() - '0')
                                : 0);
}

void TWordConverter::Put(std::string_view key, TSyllableId syllable, std::string& out) const {
    if (styler.RepeatsKey())
        styler.AppendToned(key, syllables[syllable], out);
    else
        out.append(syllables[syllable]); // styled already: the key is not part of it
}
