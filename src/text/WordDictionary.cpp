#include "text/WordDictionary.h"

#include "text/DataFiles.h"
#include "text/Lines.h"
#include "text/Pinyin.h"
#include "text/TextCodec.h"
#include "text/Utf8.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

/// A line of the table, taken apart.
struct TLine {
    std::string_view word, count, reading;
};

} // namespace

/// Reads the table's text line by line; each error names the file and the line.
class TWordDictionary::TReader {
public:
    TReader(std::string_view text, const std::string& name) : lines(text), name(name) {}

    TWordTableError Fail(const std::string& what) const {
        const std::size_t lineNumber = atEnd ? 0 : lines.Number();
        return TWordTableError(name + (lineNumber ? ": line " + std::to_string(lineNumber) : std::string()) +
                               ": " + what);
    }

    /// The next entry; false at the end of the text. Comments and empty lines are skipped.
    bool Next(TLine& entry) {
        std::string_view line;
        while (lines.Next(line)) {
            if (lines.Number() == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
                throw Fail("the file begins with a byte-order mark; the format wants UTF-8 without one");
            if (!line.empty() && line.back() == '\r')
                throw Fail("the line ends with CR LF; the format wants LF alone");
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t tab1 = line.find('\t');
            const std::size_t tab2 = tab1 == line.npos ? line.npos : line.find('\t', tab1 + 1);
            if (tab2 == line.npos)
                throw Fail("not a word table line (word, count and reading, separated by tabs)");
            entry = {line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)};
            return true;
        }
        atEnd = true;
        return false;
    }

    /// The count of an entry, 1 to 4294967295.
    std::uint32_t Count(std::string_view digits) const {
        if (digits.empty() || digits.size() > 10 ||
            !std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; }))
            throw Fail("the count is not a number from 1 to 4294967295");
        std::uint64_t count = 0;
        for (const char digit : digits)
            count = count * 10 + std::uint64_t(digit - '0');
        if (count == 0 || count > 0xFFFFFFFFull)
            throw Fail("the count is not a number from 1 to 4294967295");
        return std::uint32_t(count);
    }

    TLineSplitter lines;
    const std::string& name;
    bool atEnd = false; // errors after the last line name no line
};

/// The syllables of the readings, by their UTF-8 bytes, which fit in 8 (at most six letters, two bytes
/// for a marked one), in an open-addressed table that no table of pinyin fills (some 1,500 syllables);
/// each is checked and interned once, the first time it is seen.
class TWordDictionary::TSyllableReader {
public:
    explicit TSyllableReader(TWordDictionary& table) : table(table), keys(kSlots, 0), ids(kSlots, 0) {}

    /// The syllables of a reading, separated by single spaces, into out.
    void Read(std::string_view reading, const TReader& reader, std::vector<TSyllableId>& out) {
        out.clear();
        for (std::size_t s = 0; s < reading.size();) {
            std::size_t space = reading.find(' ', s);
            if (space == reading.npos)
                space = reading.size();
            out.push_back(Syllable(reading.substr(s, space - s), reader));
            s = space + 1;
        }
        if (!reading.empty() && reading.back() == ' ')
            throw reader.Fail("the reading has an empty syllable");
    }

private:
    static constexpr std::size_t kSlots = 1 << 14;

    TSyllableId Syllable(std::string_view syllable8, const TReader& reader) {
        if (syllable8.empty() || syllable8.size() > 8) [[unlikely]]
            return Add(syllable8, 0, reader);
        std::uint64_t packed = 0;
        std::memcpy(&packed, syllable8.data(), syllable8.size());
        std::size_t slot = Hash(packed) >> 50 & (kSlots - 1);
        while (keys[slot] != 0 && keys[slot] != packed)
            slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] != 0) [[likely]]
            return ids[slot];
        return Add(syllable8, slot, reader);
    }

    /// A syllable seen for the first time, to be checked and put in slot.
    [[gnu::noinline]] TSyllableId Add(std::string_view syllable8, std::size_t slot, const TReader& reader) {
        if (syllable8.empty())
            throw reader.Fail("the reading has an empty syllable");
        if (syllable8.size() > 8)
            throw reader.Fail("'" + std::string(syllable8) + "' is no pinyin syllable");
        std::uint64_t packed = 0;
        std::memcpy(&packed, syllable8.data(), syllable8.size());
        if (const std::string why = Pinyin::WhyNotSyllable(syllable8); !why.empty())
            throw reader.Fail(why);
        if (++seen > kSlots / 2)
            throw reader.Fail("the table has too many distinct syllables");
        std::string syllable; // code page 936
        TextCodec::Utf8ToGb18030(syllable8, syllable);
        keys[slot] = packed;
        ids[slot] = table.Intern(syllable);
        return ids[slot];
    }

    TWordDictionary& table;
    std::vector<std::uint64_t> keys; // 0 for an empty slot
    std::vector<TSyllableId> ids;
    std::size_t seen = 0;
};

TWordDictionary::TWordDictionary(const TDictionary& dictionary, std::string_view text, const std::string& name)
    : TWordDictionary(dictionary, text, name, false) {}

TWordDictionary TWordDictionary::CharactersOnly(const TDictionary& dictionary) {
    return TWordDictionary(dictionary, {}, {}, true);
}

TWordDictionary::TWordDictionary(const TDictionary& dictionary, std::string_view text, const std::string& name,
                                 bool mayBeEmpty)
    : charOfGbk(65536, kNoChar), charOfCodePoint(65536, kNoChar) {
    TReader reader(text, name);
    if (const std::string why = dictionary.WhyNotOnePass({}); !why.empty())
        throw TWordTableError("the dictionary list cannot carry words: " + why);
    ReadCharacters(dictionary);
    if (charKeys.empty())
        throw TWordTableError("the dictionary list is empty, so no word of the table can be read");

    // The table of edges sized for a table like the shipped one, with a word of 2 to 3 characters in
    // some 25 bytes, at most half full; a larger one grows it.
    rootEdges.assign(charKeys.size(), kNone);
    pairFilter.assign((std::size_t(1) << 23) / 64, 0);
    std::size_t tableSize = 1 << 16;
    while (tableSize < text.size() / 5)
        tableSize *= 2;
    edges.assign(tableSize, 0);
    edgeMask = tableSize - 1;
    words.push_back({});
    nodeWord.push_back(0);
    counts.push_back(0);
    std::vector<std::uint32_t> readingAt{kNone}; // by word: where its syllables start in readings
    const std::size_t expected = text.size() / 20; // words, some 25 bytes a line in the shipped table
    words.reserve(expected);
    counts.reserve(expected);
    readingAt.reserve(expected);
    readings.reserve(expected * 3);
    nodeWord.reserve(expected * 3);

    std::uint64_t total = 0;
    TSyllableReader syllableReader(*this);
    std::vector<TCharId> chars;
    std::vector<TCharId> lastChars; // of the word before, and the nodes it went through
    std::vector<std::uint32_t> lastNodes;
    std::vector<TSyllableId> syllablesOfLine;
    TLine line;
    while (reader.Next(line)) {
        const bool known = ReadWord(line.word, reader, chars);
        const std::uint32_t count = reader.Count(line.count);
        syllableReader.Read(line.reading, reader, syllablesOfLine);
        if (!known)
            continue; // a word with a character that the dictionary list lacks
        if (!syllablesOfLine.empty() && syllablesOfLine.size() != chars.size())
            throw reader.Fail("the reading has " + std::to_string(syllablesOfLine.size()) + " syllables for " +
                              std::to_string(chars.size()) + " characters");
        // The table is sorted, so a word mostly begins as the one before it: its nodes are known.
        std::size_t shared = 0;
        while (shared < chars.size() && shared < lastChars.size() && chars[shared] == lastChars[shared])
            ++shared;
        lastNodes.resize(chars.size());
        std::uint32_t node = shared == 0 ? kRoot : lastNodes[shared - 1];
        for (std::size_t k = shared; k < chars.size(); ++k)
            lastNodes[k] = node = Child(node, chars[k], reader);
        lastChars = chars;
        if (chars.size() >= 2) {
            const std::uint32_t bit = PairBit(chars[0], chars[1]);
            pairFilter[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        }
        if (nodeWord[node] != 0)
            continue; // a word that comes again: the first line counts
        total += count;
        if (chars.size() == 1 && !syllablesOfLine.empty())
            alone[chars[0]] = syllablesOfLine[0];
        nodeWord[node] = std::uint32_t(words.size());
        TWord entry;
        entry.length = std::uint32_t(chars.size());
        readingAt.push_back(syllablesOfLine.empty() ? kNone : std::uint32_t(readings.size()));
        readings.insert(readings.end(), syllablesOfLine.begin(), syllablesOfLine.end());
        words.push_back(entry);
        counts.push_back(count);
    }
    if (words.size() == 1 && !mayBeEmpty)
        throw reader.Fail("not a word table: no word");
    Score(total, readingAt);
}

void TWordDictionary::ReadCharacters(const TDictionary& dictionary) {
    std::string keys;
    for (const TEntry& entry : dictionary.Entries()) {
        if (entry.key.empty())
            continue;
        charOfGbk[std::size_t(static_cast<unsigned char>(entry.key[0])) << 8 |
                  static_cast<unsigned char>(entry.key[1])] = TCharId(charKeys.size());
        charKeys.push_back(entry.key);
        keys += entry.key;
    }
    // Their code points through the window's own widening; every key is a character of the BMP.
    std::string keys8;
    TextCodec::Gb18030ToUtf8(keys, keys8);
    const auto* p = reinterpret_cast<const unsigned char*>(keys8.data());
    const auto* const end = p + keys8.size();
    for (std::size_t c = 0; c < charKeys.size() && p < end; ++c) {
        const Utf8::TSequence key = Utf8::Next(p, end);
        if (key.state != Utf8::TSequence::Valid)
            break;
        if (key.codePoint < 0x10000)
            charOfCodePoint[key.codePoint] = TCharId(c);
        p += key.length;
    }
    alone.resize(charKeys.size());
    for (std::size_t c = 0; c < charKeys.size(); ++c)
        alone[c] = Intern(*dictionary.ReadingOf(static_cast<unsigned char>(charKeys[c][0]),
                                                static_cast<unsigned char>(charKeys[c][1])));
}

bool TWordDictionary::ReadWord(std::string_view word, const TReader& reader, std::vector<TCharId>& chars) const {
    chars.clear();
    bool known = !word.empty();
    for (const auto *p = reinterpret_cast<const unsigned char*>(word.data()), *e = p + word.size(); p < e;) {
        char32_t cp;
        if (e - p >= 3 && (*p & 0xF0) == 0xE0 && Utf8::DecodeThree(p, cp)) { // the common case, at once
            p += 3;
        } else if (const Utf8::TSequence sequence = Utf8::Next(p, e); sequence.state == Utf8::TSequence::Valid) {
            cp = sequence.codePoint;
            p += sequence.length;
        } else {
            throw reader.Fail("not a word table: not UTF-8 text");
        }
        if (chars.size() == kLongestWord)
            throw reader.Fail("the word has more than " + std::to_string(kLongestWord) + " characters");
        const TCharId c = cp < 0x10000 ? charOfCodePoint[cp] : kNoChar;
        known = known && c != kNoChar;
        chars.push_back(c);
    }
    return known;
}

void TWordDictionary::Score(std::uint64_t total, const std::vector<std::uint32_t>& readingAt) {
    // Scores as the segmentation adds them up: ln(count) - ln(total).
    const double logTotal = std::log(double(std::max<std::uint64_t>(total, 1)));
    for (std::size_t w = 1; w < words.size(); ++w) {
        TWord& word = words[w];
        word.logProbability = std::log(double(counts[w])) - logTotal;
        if (readingAt[w] != kNone)
            word.reading = readings.data() + readingAt[w];
    }
    nodeScore.assign(nodeCount, HUGE_VAL);
    for (std::uint32_t node = 0; node < nodeCount; ++node)
        if (nodeWord[node] != 0)
            nodeScore[node] = words[nodeWord[node]].logProbability;
    charScore.assign(charKeys.size(), HUGE_VAL);
    for (std::size_t c = 0; c < charKeys.size(); ++c)
        if (rootEdges[c] != kNone)
            charScore[c] = nodeScore[rootEdges[c]];
    unknownLogProbability = std::log(1.0) - logTotal;
}

std::string TWordDictionary::ReadFile(const std::string& path, const std::string& what) {
    const auto fail = [&](const std::string& why) { return TWordTableError(path + ": " + why); };
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw fail("cannot read the " + what + ": " + file.errorString().toStdString());
    const std::string tooLarge = "larger than " + std::to_string(kLargestFile >> 20) + " MiB, too large for a " + what;
    // A file's size is known before it is read; a device or a pipe is read no further than the limit.
    if (!file.isSequential() && file.size() > qint64(kLargestFile))
        throw fail(tooLarge);
    try {
        std::string bytes;
        for (;;) {
            const QByteArray piece = file.read(qint64(1) << 20);
            if (file.error() != QFileDevice::NoError)
                throw fail("cannot read the " + what + ": " + file.errorString().toStdString());
            if (piece.isEmpty())
                return bytes;
            bytes.append(piece.constData(), std::size_t(piece.size()));
            if (bytes.size() > kLargestFile)
                throw fail(tooLarge);
        }
    } catch (const std::bad_alloc&) {
        throw fail("out of memory while reading the " + what);
    }
}

TWordDictionary TWordDictionary::FromFile(const TDictionary& dictionary, const std::string& path) {
    const std::string text = ReadFile(path, "word table");
    try {
        return TWordDictionary(dictionary, text, path);
    } catch (const std::bad_alloc&) {
        throw TWordTableError(path + ": out of memory while reading the word table");
    }
}

TWordDictionary::TSyllableId TWordDictionary::FindSyllable(std::string_view syllable) const {
    const auto found = syllableIndex.find(AnsiString(syllable));
    return found == syllableIndex.end() ? kNoSyllable : found->second;
}

TWordDictionary::TSyllableId TWordDictionary::Intern(std::string_view syllable) {
    const auto [found, added] = syllableIndex.emplace(AnsiString(syllable), TSyllableId(syllables.size()));
    if (added) {
        if (syllables.size() == kNoSyllable)
            throw TWordTableError("too many distinct syllables");
        syllables.emplace_back(syllable);
    }
    return found->second;
}

std::uint32_t TWordDictionary::Child(std::uint32_t node, TCharId c, const TReader& reader) {
    if (const std::uint32_t found = Next(node, c); found != kNone)
        return found;
    if (nodeCount == 0xFFFFFF)
        throw reader.Fail("the table has too many words");
    const std::uint32_t child = nodeCount++;
    nodeWord.push_back(0);
    if (node == kRoot) {
        rootEdges[c] = child;
        return child;
    }
    if ((edgeCount + 1) * 2 > edgeMask) {
        // Grow the table to keep it at most half full.
        std::vector<std::uint64_t> old(std::move(edges));
        edgeMask = edgeMask * 2 + 1;
        edges.assign(edgeMask + 1, 0);
        for (const std::uint64_t edge : old)
            if (edge != 0)
                Put(edge);
    }
    Put((std::uint64_t(node) << 16 | c) << 24 | child);
    ++edgeCount;
    return child;
}

void TWordDictionary::Put(std::uint64_t edge) {
    std::uint64_t slot = Hash(edge >> 24) >> 24 & edgeMask;
    while (edges[slot] != 0)
        slot = (slot + 1) & edgeMask;
    edges[slot] = edge;
}

void TWordDictionary::MatchPrefix(std::string_view text, std::size_t pos, std::vector<TMatch>& matches) const {
    if (joinedReadings.empty()) {
        joinedReadings.resize(words.size());
        for (std::size_t w = 1; w < words.size(); ++w) {
            const TWord& word = words[w];
            for (std::uint32_t k = 0; word.reading && k < word.length; ++k) {
                if (k > 0)
                    joinedReadings[w].push_back(' ');
                joinedReadings[w].append(syllables[word.reading[k]]);
            }
        }
    }
    std::uint32_t node = kRoot;
    for (std::size_t i = pos; i + 1 < text.size(); i += 2) {
        const TCharId c = CharOfGbk(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
        if (c == kNoChar || (node = Next(node, c)) == kNone)
            return;
        if (const std::uint32_t w = nodeWord[node])
            matches.push_back({i + 2 - pos, joinedReadings[w], counts[w]});
    }
}

std::string TWordDictionary::DefaultPath() {
    return DataFiles::Path("words.txt");
}
