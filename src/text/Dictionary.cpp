#include "text/Dictionary.h"

#include "text/TextCodec.h"

#include <QResource>

#include <bitset>
#include <stdexcept>


namespace {

unsigned PairCode(std::string_view s, std::size_t i) {
    return unsigned(static_cast<unsigned char>(s[i])) << 8 | static_cast<unsigned char>(s[i + 1]);
}

std::string LineProblem(std::size_t index, const char* what) {
    return "line " + std::to_string(index + 1) + ": " + what;
}

} // namespace

TEntry SplitEntry(std::string_view line) {
    TEntry entry{AnsiText::FirstChar(line), AnsiString(line)};
    AnsiText::Delete(entry.reading, AnsiText::ByteFind(entry.key, entry.reading), entry.key.size());
    return entry;
}

TDictionary::TDictionary(std::vector<AnsiString> items)
    : lines(std::move(items)), index(65536, -1) {
    entries.reserve(lines.size());
    for (const AnsiString& line : lines) {
        entries.push_back(SplitEntry(line));
        const AnsiString& key = entries.back().key;
        if (AnsiText::IsDoubleByteKey(key) && index[PairCode(key, 0)] < 0)
            index[PairCode(key, 0)] = std::int32_t(entries.size() - 1);
    }
}

TDictionary TDictionary::FromText(std::string_view text) {
    return TDictionary(AnsiText::SplitLines(text));
}

std::string_view TDictionary::BuiltInText() {
    const QResource resource(QStringLiteral(":/TXT/DICLIST"));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        throw std::runtime_error("the program carries no dictionary");
    return {reinterpret_cast<const char*>(resource.data()), std::size_t(resource.size())};
}

std::string TDictionary::WhyNotADictionaryFile(std::string_view text) {
    bool multiByte = false;
    for (const char c : text)
        multiByte = multiByte || static_cast<unsigned char>(c) >= 0x80;
    if (multiByte && TextCodec::CheckUtf8(text).stop == TextCodec::TCheck::End)
        return "the dictionary is UTF-8 text, but dictionaries are GBK text "
               "(convert it with: iconv -f UTF-8 -t GB18030)";
    // Only the text before a zero byte is read as lines. Control bytes there, or no line that starts
    // with a double-byte character, mean that the file is no dictionary (binary data, an empty file):
    // converting with it would pass every character through unnoticed.
    const std::string_view lines = text.substr(0, text.find('\0'));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto c = static_cast<unsigned char>(lines[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return "not a dictionary: control byte " + std::to_string(c) + " at byte offset " + std::to_string(i);
    }
    for (const std::string_view line : AnsiText::SplitLineViews(lines))
        if (AnsiText::IsDoubleByteKey(AnsiText::FirstChar(line).substr(0, 2)))
            return {};
    return "not a dictionary: no line starts with a Chinese character";
}

std::string TDictionary::WhyNotOnePass(const TStyle& style) const {
    std::bitset<65536> keys;
    std::bitset<65536> inReadings;
    AnsiString n;
    TStyler styler(style, TTextForm::Ansi);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TEntry& entry = entries[i];
        if (entry.key.empty())
            continue; // an empty line: the walk's presence test never finds an empty key
        if (!AnsiText::IsDoubleByteKey(entry.key))
            return LineProblem(i, "the key is not a double-byte character");
        const unsigned code = PairCode(entry.key, 0);
        if (keys.test(code))
            return LineProblem(i, "the key comes a second time");
        if (inReadings.test(code))
            return LineProblem(i, "the key stands in the reading of an entry before it");
        n.clear();
        styler.Append(entry.key, entry.reading, n);
        if (!AnsiText::KeepsBoundaries(n))
            return LineProblem(i, "the reading ends inside a double-byte character");
        keys.set(code);
        // The reading is put where a character started, so its boundaries are those it has alone.
        AnsiText::ForEachDoubleByte(n, [&](unsigned pair) { inReadings.set(pair); });
    }
    return {};
}

