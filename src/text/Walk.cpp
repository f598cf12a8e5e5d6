#include "text/Walk.h"

#include "text/OnePass.h"

#include <optional>
#include <bitset>
#include <memory>
#include <vector>

using AnsiText::ByteFind;
using AnsiText::IsDoubleByteKey;
using AnsiText::IsLeadByte;
using AnsiText::KeepsBoundaries;

namespace {

using TPairSet = std::bitset<65536>;

unsigned PairCode(unsigned char first, unsigned char second) {
    return unsigned(first) << 8 | second;
}

unsigned PairCode(std::string_view s, std::size_t i) {
    return PairCode(static_cast<unsigned char>(s[i]), static_cast<unsigned char>(s[i + 1]));
}

/// The walk of one Convert.
///
/// Each entry is done as if on its own, but nothing outside the walk can look at the window between two
/// rounds of event handling, so the entries in between are done together: the presence tests use an
/// index of the input's byte pairs, and the replacements of double-byte keys are collected in a group and
/// made in one left-to-right pass over the output. A group gives the same text as one replacement after
/// the other as long as no key of the group occurs on a character boundary inside a reading collected
/// before it and every reading keeps the boundaries of the text behind it. An entry that breaks either
/// rule (a one-byte key, a reading that holds a later key) ends the group and is replaced on its own.
class TWalk {
public:
    /// A walk on form, in the style of its options, or in fixedStyle when given.
    explicit TWalk(IConvertForm& form, const TStyle* fixedStyle = nullptr) : form(form), fixedStyle(fixedStyle) {}
    ~TWalk() { group.Clear(); }
    TWalk(const TWalk&) = delete;
    TWalk& operator=(const TWalk&) = delete;

    void Run() {
        const int count = form.DictionaryCount();
        for (int i = 0; i < count; ++i) {
            const bool pumped = form.MessagesDue();
            if (pumped) {
                Publish(true);
                form.ProcessMessages();
                Forget();
            }
            auto [key, reading] = SplitEntry(form.DictionaryItem(i));

            if (pumped) {
                // Right after a round of events, go through the boxes as a user would see them.
                form.SetEdithzText(key);
                form.SetEditpyText(reading);
                boxesShown = true;
                key = form.EdithzText();
                if (!InInput(key))
                    continue;
                reading = form.EditpyText();
            } else {
                boxesShown = false;
                if (!InInput(key)) {
                    shownKey = std::move(key);
                    shownReading = std::move(reading);
                    continue;
                }
            }
            if (!optionsKnown) {
                if (fixedStyle) {
                    style = *fixedStyle;
                } else {
                    const bool spaced = form.SpacedOption();
                    style = TStyle::FromOptions(spaced, spaced && form.AnnotatedOption());
                }
                optionsKnown = true;
            }
            if (!styler || styler->Style() != style)
                styler.emplace(style, TTextForm::Ansi);
            styled.clear();
            styler->Append(key, reading, styled);
            Replace(key, styled);
            if (!pumped) {
                shownKey = std::move(key);
                shownReading = std::move(reading);
            }
        }
        Publish(false);
    }

    /// Brings the window up to date after an error: the output as far as the walk got.
    void PublishAfterError() noexcept {
        try {
            Publish(false);
        } catch (...) {
            // The output keeps what it showed at the last round of events.
        }
    }

private:
    /// Forgets what was read from the window: events may have changed any of it.
    void Forget() {
        inputKnown = false;
        outputKnown = false;
        optionsKnown = false;
    }

    /// Byte-find of key in the input box, through the index of its bytes and byte pairs.
    bool InInput(std::string_view key) {
        if (key.size() != 1 && key.size() != 2)
            return ByteFind(key, Input()) != 0;
        Input();
        if (!indexBuilt)
            BuildIndex();
        if (key.size() == 1)
            return bytesOfInput.test(static_cast<unsigned char>(key[0]));
        return pairsOfInput.test(PairCode(key, 0));
    }

    /// The input box, read once after each round of events; the index stays while the text is the same.
    const AnsiString& Input() {
        if (!inputKnown) {
            AnsiString now = form.HanziText();
            inputKnown = true;
            if (!indexBuilt || now != input) {
                input = std::move(now);
                indexBuilt = false;
            }
        }
        return input;
    }

    void BuildIndex() {
        bytesOfInput.reset();
        pairsOfInput.reset();
        const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
        for (std::size_t i = 0; i < input.size(); ++i) {
            bytesOfInput.set(bytes[i]);
            if (i + 1 < input.size())
                pairsOfInput.set(PairCode(bytes[i], bytes[i + 1]));
        }
        indexBuilt = true;
    }

    AnsiString& Output() {
        if (!outputKnown) {
            output = form.PinyinText();
            outputKnown = true;
            outputChanged = false;
        }
        return output;
    }

    void Replace(const AnsiString& key, AnsiString n) {
        Output();
        if (!IsDoubleByteKey(key) || !KeepsBoundaries(n) || n.size() > TReadingTable::kLongest) {
            ApplyGroup();
            output = AnsiText::ReplaceAll(output, key, n);
            outputChanged = true;
            return;
        }
        const unsigned code = PairCode(key, 0);
        if (inReadings.test(code))
            ApplyGroup();
        if (!group.Has(code)) {
            // A key already in the group has no occurrence left to replace.
            group.Add(code, n);
            AnsiText::ForEachDoubleByte(n, [&](unsigned pair) { inReadings.set(pair); });
        }
    }

    /// Makes the group's replacements in one pass over the output.
    void ApplyGroup() {
        if (group.Empty())
            return;
        output = group.ConvertAnsi(output);
        outputChanged = true;
        group.Clear();
        inReadings.reset();
    }

    /// Shows the walk's state in the window: the output, and the entry boxes unless they already show
    /// the current entry.
    void Publish(bool boxes) {
        ApplyGroup();
        if (outputKnown && outputChanged) {
            // The output is read again after the round (or the walk is done): it can go over whole.
            outputKnown = false;
            outputChanged = false;
            form.SetPinyinText(std::move(output));
        }
        if (boxes && !boxesShown) {
            form.SetEdithzText(shownKey);
            form.SetEditpyText(shownReading);
            boxesShown = true;
        }
    }

    IConvertForm& form;

    AnsiString input;
    bool inputKnown = false;
    bool indexBuilt = false;
    std::bitset<256> bytesOfInput;
    TPairSet pairsOfInput;

    AnsiString output;
    bool outputKnown = false;
    bool outputChanged = false;

    const TStyle* fixedStyle;
    TStyle style;
    bool optionsKnown = false;
    std::optional<TStyler> styler; // of style
    AnsiString styled;

    AnsiString shownKey;
    AnsiString shownReading;
    bool boxesShown = true;

    // The pending group, and the double-byte characters that start on a boundary inside its readings.
    // The table is large and mostly empty, so it is made once per thread and handed back clean; a
    // nested walk finds it clean too, as the group is applied before events.
    static TReadingTable& SharedGroup() {
        thread_local const std::unique_ptr<TReadingTable> table = std::make_unique<TReadingTable>();
        return *table;
    }
    TReadingTable& group = SharedGroup();
    TPairSet inReadings;
};

} // namespace

void ConvertWalk(IConvertForm& form) {
    form.SetPinyinText(form.HanziText());
    {
        std::unique_ptr<TWalk> walk;
        try {
            walk = std::make_unique<TWalk>(form);
            walk->Run();
        } catch (...) {
            if (walk)
                walk->PublishAfterError();
            form.ShowMessageDialog(kConvertErrorMessage);
        }
    }
    form.SetEdithzText({});
    form.SetEditpyText({});
}

namespace {

/// The window of WalkText: the boxes around a text in memory, the dictionary's list, and no events.
class TMemoryForm : public IConvertForm {
public:
    TMemoryForm(const TDictionary& dictionary, AnsiString text) : dictionary(dictionary), hanzi(std::move(text)) {}

    AnsiString pinyin;

    AnsiString HanziText() override { return hanzi; }
    AnsiString PinyinText() override { return pinyin; }
    void SetPinyinText(AnsiString text) override { pinyin = std::move(text); }
    AnsiString EdithzText() override { return {}; }
    void SetEdithzText(const AnsiString&) override {}
    AnsiString EditpyText() override { return {}; }
    void SetEditpyText(const AnsiString&) override {}
    int DictionaryCount() override { return int(dictionary.Lines().size()); }
    AnsiString DictionaryItem(int i) override { return dictionary.Lines()[std::size_t(i)]; }
    bool SpacedOption() override { return false; }
    bool AnnotatedOption() override { return false; }
    bool MessagesDue() override { return false; }
    void ProcessMessages() override {}
    void ShowMessageDialog(std::string_view) override {}

private:
    const TDictionary& dictionary;
    AnsiString hanzi;
};

} // namespace

AnsiString WalkText(const TDictionary& dictionary, const TStyle& style, AnsiString text) {
    TMemoryForm form(dictionary, text);
    form.SetPinyinText(std::move(text));
    TWalk walk(form, &style);
    walk.Run();
    return std::move(form.pinyin);
}
