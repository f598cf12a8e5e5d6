// The batch converter's conversion, block by block, against the walk over the whole text: TBlockConverter
// reads an input in memory in blocks of any size, in UTF-8 or GB18030, in every style, with the shipped
// dictionary, small dictionaries that let one pass stand for the walk, and small ones that do not (a
// one-byte key, a key twice). Its output must be the walk's on the whole text, narrowed and widened as
// the window does for UTF-8; an input that is not valid text must be refused at the offset that the
// check of the whole text gives, with nothing written.
#include "Models.h"

#include "text/BlockConverter.h"
#include "text/CodePage.h"
#include "text/TextCodec.h"
#include "text/Walk.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

class TMemorySource : public ITextSource {
public:
    explicit TMemorySource(std::string_view text) : text(text) {}
    const std::string& Name() const override { return name; }
    /// Makes room for count bytes first, as the program's inputs do.
    std::size_t Read(TByteBuffer& buffer, std::size_t count) override {
        const std::size_t had = buffer.Size();
        buffer.Reserve(had + count);
        const std::size_t n = std::min(count, text.size() - position);
        std::memcpy(buffer.Data() + had, text.data() + position, n);
        buffer.Resize(had + n);
        position += n;
        return n;
    }
    void Rewind() override { position = 0; }

private:
    std::string name = "input";
    std::string_view text;
    std::size_t position = 0;
};

class TMemorySink : public ITextSink {
public:
    void Write(const char* data, std::size_t count) override { text.append(data, count); }
    std::string text;
};

const TDictionary& Shipped() {
    static const TDictionary dictionary = TDictionary::FromText(TDictionary::BuiltInText());
    return dictionary;
}

/// The block sizes tried with the shipped dictionary.
constexpr std::size_t kShippedBlocks[] = {1, 2, 3, 5, 64, 4096};

/// A converter of the shipped dictionary, made once for each style, encoding and block size (making it
/// takes far longer than a conversion) and used for input after input, as the batch converter uses one.
TBlockConverter& ShippedConverter(const TStyle& style, TEncoding encoding, std::size_t block) {
    static std::map<std::tuple<TLayout, TTones, TEncoding, std::size_t>, std::unique_ptr<TBlockConverter>>
        made;
    std::unique_ptr<TBlockConverter>& converter = made[{style.layout, style.tones, encoding, block}];
    if (!converter)
        converter = std::make_unique<TBlockConverter>(Shipped(), style, encoding, block);
    return *converter;
}

const char* const kToneLetters[] = {"\xA8\xA1", "\xA8\xAC", "\xA8\xB7", "\xA8\xB0"}; // ā ì ǚ ò

/// A double-byte character: mostly Chinese ones of GB2312, sometimes of GBK's extensions or pinyin.
AnsiString PickDoubleByte(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1:
        return {char(input.ConsumeIntegralInRange(0xB0, 0xB3)),
                char(input.ConsumeIntegralInRange(0xA1, 0xA6))};
    case 2:
        return {char(input.ConsumeIntegralInRange(0x81, 0xA0)),
                char(input.ConsumeIntegralInRange(0x40, 0x44))};
    default:
        return {char(0xA8), char(input.ConsumeIntegralInRange(0xA1, 0xBA))};
    }
}

/// A reading: pinyin letters, sometimes with other bytes when anything goes.
AnsiString PickReading(FuzzedDataProvider& input, bool anything) {
    AnsiString reading;
    for (int i = 0, letters = input.ConsumeIntegralInRange(0, 5); i < letters; ++i) {
        switch (input.ConsumeIntegralInRange(0, anything ? 3 : 1)) {
        case 0:
            reading += char(input.ConsumeIntegralInRange('a', 'z'));
            break;
        case 1:
            reading += kToneLetters[input.ConsumeIntegralInRange(0, 3)];
            break;
        case 2:
            reading += PickDoubleByte(input);
            break;
        default:
            reading += char(input.ConsumeIntegral<unsigned char>());
        }
    }
    return reading;
}

/// A small dictionary list. Unless oneByteOrTwice, its keys are double-byte and unique; otherwise one
/// key is a single byte, or a key comes twice.
std::vector<AnsiString> PickDictionary(FuzzedDataProvider& input, bool oneByteOrTwice) {
    std::vector<AnsiString> lines;
    std::vector<AnsiString> keys;
    for (int e = 0, entries = input.ConsumeIntegralInRange(1, 8); e < entries; ++e) {
        AnsiString key = PickDoubleByte(input);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        keys.push_back(key);
        lines.push_back(key + PickReading(input, oneByteOrTwice));
    }
    if (oneByteOrTwice) {
        const AnsiString key = input.ConsumeBool()
                                   ? AnsiString(1, char(input.ConsumeIntegralInRange(0x20, 0x7E)))
                                   : keys[input.ConsumeIntegralInRange<std::size_t>(0, keys.size() - 1)];
        const auto at = input.ConsumeIntegralInRange<std::size_t>(0, lines.size());
        lines.insert(lines.begin() + std::ptrdiff_t(at), key + PickReading(input, true));
    }
    return lines;
}

/// A code page 936 text of pieces: the dictionary's keys, pinyin, Latin letters, line ends, HTML's
/// special characters, a four-byte code, and sometimes a byte of any value.
AnsiString PickText(FuzzedDataProvider& input, const TDictionary& dictionary) {
    const std::vector<TEntry>& entries = dictionary.Entries();
    AnsiString text;
    for (int c = 0, length = input.ConsumeIntegralInRange(0, 96); c < length; ++c) {
        switch (input.ConsumeIntegralInRange(0, 9)) {
        case 0:
        case 1:
        case 2:
            text += entries[input.ConsumeIntegralInRange<std::size_t>(0, entries.size() - 1)].key;
            break;
        case 3:
            text += PickDoubleByte(input);
            break;
        case 4:
            text += char(input.ConsumeIntegralInRange('a', 'z'));
            break;
        case 5:
            text += input.PickValueInArray({"\r\n", "\n", "\r"});
            break;
        case 6:
            text += input.PickValueInArray({"&", "<", ">", "\"", " "});
            break;
        case 7:
            text += input.PickValueInArray({"\x81\x30\x81\x30", "\x95\x32\x82\x36", "\x84\x31\xA4\x39"});
            break;
        case 8:
            text += kToneLetters[input.ConsumeIntegralInRange(0, 3)];
            break;
        default:
            text += char(input.ConsumeIntegral<unsigned char>());
        }
    }
    return text;
}

/// An upper bound of the walk's output, for a dictionary that one pass cannot stand for: each entry
/// multiplies the text by its styled reading's length over its key's when the key can be in the text by
/// then, that is when each of the key's bytes is in the text or in the styled reading of an entry
/// before it (the walk's text is made of those alone).
double OutputBound(const TDictionary& dictionary, const TStyle& style, std::string_view text) {
    std::bitset<256> present;
    for (const char c : text)
        present.set(static_cast<unsigned char>(c));
    double bound = double(text.size()) + 1;
    for (const TEntry& entry : dictionary.Entries()) {
        if (entry.key.empty())
            continue;
        const AnsiString styled = Models::Styled(style, entry.key, entry.reading);
        if (std::all_of(entry.key.begin(), entry.key.end(),
                        [&](char c) { return present.test(static_cast<unsigned char>(c)); }))
            bound *= std::max(1.0, double(styled.size()) / double(entry.key.size()));
        for (const char c : styled)
            present.set(static_cast<unsigned char>(c));
    }
    return bound;
}

/// The byte offset that a refusal names.
std::size_t OffsetIn(const std::string& message) {
    const std::string marker = "at byte offset ";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos)
        std::abort();
    return std::stoul(message.substr(at + marker.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int kind = input.ConsumeIntegralInRange(0, 2); // shipped, one pass, neither
    std::optional<TDictionary> small;
    const TDictionary& dictionary = kind == 0 ? Shipped() : small.emplace(PickDictionary(input, kind == 2));
    const TStyle style{
        input.PickValueInArray({TLayout::Plain, TLayout::Spaced, TLayout::Annotated, TLayout::Ruby}),
        input.PickValueInArray({TTones::Marks, TTones::Numbers, TTones::None})};
    const TEncoding encoding = input.ConsumeBool() ? TEncoding::Utf8 : TEncoding::Gb18030;
    const std::size_t block = kind == 0             ? input.PickValueInArray(kShippedBlocks)
                              : input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(1, 16)
                                                    : input.ConsumeIntegralInRange<std::size_t>(1, 4096);
    const AnsiString ansi = PickText(input, dictionary);

    // The input as the user gives it: UTF-8 is the text widened as the window widens it, and now and then
    // a stray byte or a character that GB18030 has no code for.
    std::string text = ansi;
    if (encoding == TEncoding::Utf8) {
        const QByteArray utf8 = CodePage::Widen(ansi).toUtf8();
        text.assign(utf8.constData(), std::size_t(utf8.size()));
        if (input.ConsumeIntegralInRange(0, 7) == 0)
            text.insert(input.ConsumeIntegralInRange<std::size_t>(0, text.size()),
                        input.ConsumeBool() ? std::string(1, char(input.ConsumeIntegral<unsigned char>()))
                                            : std::string("\xEE\x9E\x8D")); // U+E78D
    }

    // The text that the walk over the whole input converts: narrowed as the window narrows what is
    // pasted, and in the ruby layout with the text around the readings escaped.
    AnsiString walkedText = text;
    if (encoding == TEncoding::Utf8)
        walkedText = CodePage::Narrow(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (style.layout == TLayout::Ruby) {
        bool afterCr = false;
        walkedText = EscapeHtml(walkedText, afterCr);
    }

    std::unique_ptr<TBlockConverter> own;
    TBlockConverter& converter =
        kind == 0 ? ShippedConverter(style, encoding, block)
                  : *(own = std::make_unique<TBlockConverter>(dictionary, style, encoding, block));
    // Where one pass stands for the walk, no entry adds to the text that another reads.
    if (!converter.OnePass() && OutputBound(dictionary, style, walkedText) > 1 << 20)
        return 0; // the walk's result would be too large to be worth comparing
    TMemorySource source(text);
    TMemorySink sink;
    std::string refusal;
    try {
        converter.Convert(source, sink);
    } catch (const TConversionError& e) {
        refusal = e.what();
    }

    // What the whole text gives.
    const TextCodec::TCheck check =
        encoding == TEncoding::Utf8 ? TextCodec::CheckUtf8(text) : TextCodec::CheckGb18030(text);
    if (check.stop != TextCodec::TCheck::End) {
        if (refusal.empty() || OffsetIn(refusal) != check.valid || !sink.text.empty())
            std::abort();
        return 0;
    }
    const AnsiString walked = WalkText(dictionary, style, walkedText);
    if (encoding == TEncoding::Gb18030) {
        if (!refusal.empty() || sink.text != walked)
            std::abort();
        return 0;
    }
    // UTF-8 carries no byte that is no GB18030 code: such a result is refused, with nothing written.
    const QString wide = CodePage::Widen(walked);
    bool carried = true;
    for (qsizetype i = 0; i < wide.size(); ++i) {
        if (wide[i].isHighSurrogate() && i + 1 < wide.size() && wide[i + 1].isLowSurrogate())
            ++i;
        else if (wide[i].isSurrogate())
            carried = false;
    }
    if (!carried) {
        if (refusal.empty() || !sink.text.empty())
            std::abort();
        return 0;
    }
    const QByteArray expected = wide.toUtf8();
    if (!refusal.empty() || sink.text != std::string_view(expected.constData(), std::size_t(expected.size())))
        std::abort();
    return 0;
}
