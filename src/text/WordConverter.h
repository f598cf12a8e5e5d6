// Readings from words: each run of dictionary characters is cut into the words of a word table by
// maximum probability (the most likely sequence of words, each as likely as its count says), and each
// character takes its reading from the word it stands in; a character outside any word takes its
// reading for a character alone. Everything else passes through as it is, and the style applies to
// each character as in the conversion a character at a time: " 银(yín)  行(háng) ".
//
// Where the words alone cannot decide, a few context rules change the reading of a character that
// stands alone (a measure word after a numeral, 地, 为, 得, 还 and three fixed pairs; they are data,
// resources/context-rules.txt), and then a trained context model may read what is still undecided
// (SetContextModel); tools/words_model.py is the plain model of all of it, and says what each rule gains.
#pragma once

#include "text/ContextModel.h"
#include "text/OnePass.h"
#include "text/Style.h"
#include "text/UserWords.h"
#include "text/WordDictionary.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TWordConverter {
public:
    /// words must stay while the converter does. Without contextRules, the words and the readings for a
    /// character alone decide everything (for tests and diagnosis).
    TWordConverter(const TWordDictionary& words, const TStyle& style, TTextForm form, bool contextRules = true);
    /// A copy goes on from where other stands, with its options and work space of its own: copies may
    /// convert at the same time, in threads of their own.
    TWordConverter(const TWordConverter& other) = default;
    TWordConverter& operator=(const TWordConverter&) = delete;

    /// Converts text from its start and appends the result to out; returns the bytes read. Unless last,
    /// it stops before a run of dictionary characters that reaches the end of text (the next piece may
    /// go on with it) or a character cut off there. The next call must begin where this one stopped.
    /// Utf8 text must be valid UTF-8.
    std::size_t Convert(std::string_view text, bool last, std::string& out);
    /// Convert over a whole text.
    std::string Convert(std::string_view text);

    /// A run of dictionary characters longer than this many bytes is converted in parts, so that memory
    /// stays bounded. A part ends at a place that no word of the table spans: the segmentation splits
    /// there by itself, and the result is the whole run's. Only a run in which no such place comes for
    /// kCutAnyway times this many bytes is cut where it has got to, as if other text stood there.
    static constexpr std::size_t kLongRun = std::size_t(1) << 18;
    static constexpr std::size_t kCutAnyway = 16;
    /// Marks the tone changes of 一 and 不 as textbooks print them (一个 yí gè, 一天 yì tiān, 不对 bú duì).
    void SetSandhi(bool on);
    /// The user's word list, whose readings win over the table's (UserWords.h); it must stay while the
    /// converter does; nullptr for none.
    void SetUserWords(const TUserWords* list);

    /// The context model (ContextModel.h) for the characters that nothing else decides: not a word of two
    /// or more characters in a full tone, not a context rule, not the user's list. Of those, each that the
    /// model has choices for, and whose own reading is one of them, takes the choice the model scores
    /// highest, the model reading the character with up to kContextSpan characters of the text on either
    /// side of it, whatever they are, but not across a line end. The model must stay while the converter
    /// does; nullptr for none (the default).
    void SetContextModel(const TContextModel* model);
    static constexpr std::size_t kContextSpan = 3;

    /// For tests: other bounds for the parts of a long run.
    void SetLongRun(std::size_t bytes, std::size_t cutAnywayAfter = kCutAnyway) {
        longRun = bytes;
        cutAnyway = cutAnywayAfter;
    }

    struct TRules;

private:
    using TCharId = TWordDictionary::TCharId;
    using TSyllableId = TWordDictionary::TSyllableId;

    /// Convert up to the end of a part of a long run (cut: true) or as far as Convert goes.
    std::size_t ConvertPart(std::string_view text, bool last, std::string& out, bool& cut);
    /// The run from runStart ends at end of text: its readings go to out.
    void ConvertRun(std::string_view text, std::size_t runStart, std::string& out);
    /// Puts out the readings of the run up to a place that no word spans and that is followed by a
    /// part whose segmentation is known; returns its bytes, or npos when the run has no such place yet.
    std::size_t ConvertPartOfRun(std::string_view text, std::size_t runStart, std::string& out);
    /// The segmentation of run[from, to), both places that no word spans (or the run's ends), and its
    /// readings, into readings, pieceStart and pieceLength.
    void ReadRun(std::size_t from, std::size_t to);
    /// ReadRun over a stretch without the user's words.
    void Segment(std::size_t from, std::size_t to);
    /// The reading of the character c at place at when it stands alone.
    TSyllableId AloneReading(TCharId c, std::size_t at);
    /// The context rules and the tone changes over the readings of run[from, to).
    void Decide(std::size_t from, std::size_t to);
    void ApplyRules(std::size_t from, std::size_t to);
    void ApplySandhi(std::size_t from, std::size_t to);
    void ApplyModel(std::size_t from, std::size_t to);
    /// The code point of the character of length bytes at p, in the converter's form.
    char32_t CodePoint(const unsigned char* p, std::size_t length);
    /// The context model's view of the text before a run: the last characters passed, since a line end.
    void Passed(char32_t c);
    /// The characters after a run that ends at text[at], as far as kContextSpan or a line end; false
    /// when the text ends before either and more may follow.
    bool After(std::string_view text, std::size_t at, bool last);
    /// The id of a syllable (code page 936), the table's or one added to it here.
    TSyllableId Syllable(const AnsiString& syllable);
    void AddSyllable(std::string_view syllable);
    void Put(std::string_view key, TSyllableId syllable, std::string& out) const;

    const TWordDictionary& words;
    TStyler styler;
    TTextForm form;
    std::size_t longRun = kLongRun;
    std::size_t cutAnyway = kCutAnyway;
    // By syllable: in the output's form and tones, styled unless the layout repeats the key; its tone
    // (0 for the neutral one). The table's syllables first, then the ones added here.
    std::vector<std::string> syllables;
    std::vector<unsigned char> syllableTones;
    std::unordered_map<AnsiString, TSyllableId> extraSyllables;
    const TUserWords* user = nullptr;
    std::vector<TSyllableId> userSyllables; // by place in the list's Syllables()
    std::vector<unsigned char> fixed;       // by place in run: a reading of the user's, which nothing changes
    std::vector<unsigned char> decided;     // by place in run: a word in a full tone or a rule decided it
    bool sandhi = false;
    struct TToneChange {
        TCharId yi = TWordDictionary::kNoChar, bu = TWordDictionary::kNoChar;
        TSyllableId yi1 = 0, yi2 = 0, yi4 = 0, bu4 = 0, bu2 = 0;
        std::vector<TCharId> countingBefore, digitsAfter;
    } change;
    // The run being converted. It begins with the characters carried over from a part before: the piece
    // that ended the part, whose readings are out already but which the context rules look back at.
    std::vector<TCharId> run;
    std::vector<std::size_t> runBytes;  // 0 for a carried character
    std::size_t carried = 0;            // characters at the start of run carried over
    std::vector<TCharId> carriedChars;  // kept between calls until the run goes on
    std::vector<TSyllableId> readings;
    std::vector<std::uint32_t> pieceStart; // of the piece each character is in
    std::vector<std::uint32_t> pieceLength;
    // For ReadRun, kept between runs.
    std::vector<double> route;
    std::vector<std::uint32_t> choice;
    std::vector<std::uint32_t> firstCandidate; // by place: where its words are in candidates
    std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates; // (end, trie node) of each word
    std::shared_ptr<const TRules> rules;
    // The context model, with what it needs by character: its id, and where its choices are (from
    // choiceFirst[c] to choiceFirst[c + 1] in choiceReading and choiceSyllable).
    struct TModel {
        TModel(); // defined out of line: before the converter is complete, clang finds no default one
        const TContextModel* model = nullptr;
        std::optional<TContextRun> run;
        std::vector<char32_t> codePoint; // by character
        std::vector<std::uint32_t> id;   // by character
        std::vector<std::uint32_t> choiceFirst;
        std::vector<int> choiceReading;
        std::vector<TSyllableId> choiceSyllable;
        std::vector<char32_t> gbk; // code point by GBK code, filled as met (0: not yet)
        char32_t passed[kContextSpan] = {};
        std::size_t passedCount = 0;
        std::u32string before, after; // of the run being converted
        std::vector<std::uint32_t> sentence;
        std::vector<std::size_t> places;
        // The last choice made in each window, by the window's ids (13 bits each), its length and the
        // place in it; a direct-mapped table.
        struct TRemembered {
            std::uint64_t key[2] = {};
            int choice = -1;
        };
        std::vector<TRemembered> remembered;
    };
    std::optional<TModel> context;
};
