#include "text/WordDictionary.h"

#include "text/ContextRules.h"
#include "text/ContextRulesText.h"
#include "text/DataFiles.h"
#include "text/Lines.h"
#include "text/Pinyin.h"
#include "text/TextCodec.h"
#include "text/Utf8.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <bit>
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

/// The table as it is read from text: its sections as vectors, to be packed into an image. The trie
/// grows in an open-addressed table of edges while the lines are read, and is laid out as the double
/// array when the image is made.
class TWordDictionary::TBuilder {
public:
    void ReadCharacters(const TDictionary& dictionary);
    bool ReadWord(std::string_view word, const TReader& reader, std::vector<TCharId>& chars) const;
    TSyllableId Intern(std::string_view syllable);
    std::uint32_t Next(std::uint32_t node, TCharId c) const;
    std::uint32_t Child(std::uint32_t node, TCharId c, const TReader& reader);
    void Put(std::uint64_t edge);
    void Score(std::uint64_t total, const std::vector<std::uint32_t>& readingAt);
    /// The trie as a double array, its nodes numbered anew; the words by new node into stateWord.
    std::vector<TCell> DoubleArray(std::vector<std::uint32_t>& stateWord) const;
    std::vector<std::uint64_t> Image(std::uint64_t fingerprint) const;

    std::string charKeys;
    std::vector<TCharId> charOfGbk = std::vector<TCharId>(65536, kNoChar);
    std::vector<TCharId> charOfCodePoint = std::vector<TCharId>(65536, kNoChar);
    std::vector<AnsiString> syllables;
    std::unordered_map<AnsiString, TSyllableId> syllableIndex;
    std::vector<TSyllableId> alone;
    std::vector<TWord> words;
    std::vector<TSyllableId> readings;
    std::vector<std::uint32_t> nodeWord;
    std::vector<double> nodeScore, charScore;
    std::vector<std::uint64_t> pairFilter;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> rootEdges;
    std::vector<std::uint64_t> edges;
    std::uint64_t edgeMask = 0;
    std::uint32_t nodeCount = 1;
    std::size_t edgeCount = 0;
    double unknownLogProbability = 0;
};

/// The syllables of the readings, by their UTF-8 bytes, which fit in 8 (at most six letters, two bytes
/// for a marked one), in an open-addressed table that no table of pinyin fills (some 1,500 syllables);
/// each is checked and interned once, the first time it is seen.
class TWordDictionary::TSyllableReader {
public:
    explicit TSyllableReader(TBuilder& table) : table(table), keys(kSlots, 0), ids(kSlots, 0) {}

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

    TBuilder& table;
    std::vector<std::uint64_t> keys; // 0 for an empty slot
    std::vector<TSyllableId> ids;
    std::size_t seen = 0;
};

namespace {

// The sections of the table in the compiled readings (CompiledFile.h); all arrays little-endian.
enum TSection : std::uint32_t {
    kScalars = 1,     // u64 fingerprint, f64 ln(1 / total)
    kCharKeys,        // 2 bytes (GBK) by character
    kCharOfGbk,       // u16 by GBK code, 65,536
    kCharOfCodePoint, // u16 by code point of the BMP, 65,536
    kAlone,           // u16 syllable by character
    kSyllables,       // u32 count, u32 ends of each (count), then their bytes (GBK)
    kWords,           // (u32 length, u32 reading at, f64 log-probability) by word, [0] the empty word
    kReadings,        // u16 syllables of the words
    kNodeWord,        // u32 word by node
    kCells,           // (u32 base, u32 parent, f64 score) by node of the double array
    kCharScore,       // f64 by character
    kPairFilter,      // 2^23 bits
    kCounts,          // u32 by word
    kRules,           // the context rules' file (UTF-8)
};

template <typename T>
std::string_view Bytes(const std::vector<T>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)};
}

} // namespace

TWordDictionary::TWordDictionary(const TDictionary& dictionary, std::string_view text, const std::string& name)
    : TWordDictionary(dictionary, text, name, false) {}

TWordDictionary TWordDictionary::CharactersOnly(const TDictionary& dictionary) {
    return TWordDictionary(dictionary, {}, {}, true);
}

TWordDictionary::TWordDictionary(const TDictionary& dictionary, std::string_view text, const std::string& name,
                                 bool mayBeEmpty) {
    TReader reader(text, name);
    if (const std::string why = dictionary.WhyNotOnePass({}); !why.empty())
        throw TWordTableError("the dictionary list cannot carry words: " + why);
    TBuilder b;
    b.ReadCharacters(dictionary);
    if (b.alone.empty())
        throw TWordTableError("the dictionary list is empty, so no word of the table can be read");

    // The table of edges sized for a table like the shipped one, with a word of 2 to 3 characters in
    // some 25 bytes, at most half full; a larger one grows it.
    b.rootEdges.assign(b.alone.size(), kNone);
    b.pairFilter.assign((std::size_t(1) << 23) / 64, 0);
    std::size_t tableSize = 1 << 16;
    while (tableSize < text.size() / 5)
        tableSize *= 2;
    b.edges.assign(tableSize, 0);
    b.edgeMask = tableSize - 1;
    b.words.push_back({});
    b.nodeWord.push_back(0);
    b.counts.push_back(0);
    std::vector<std::uint32_t> readingAt{kNone}; // by word: where its syllables start in readings
    const std::size_t expected = text.size() / 20; // words, some 25 bytes a line in the shipped table
    b.words.reserve(expected);
    b.counts.reserve(expected);
    readingAt.reserve(expected);
    b.readings.reserve(expected * 3);
    b.nodeWord.reserve(expected * 3);

    std::uint64_t total = 0;
    TSyllableReader syllableReader(b);
    std::vector<TCharId> chars;
    std::vector<TCharId> lastChars; // of the word before, and the nodes it went through
    std::vector<std::uint32_t> lastNodes;
    std::vector<TSyllableId> syllablesOfLine;
    TLine line;
    while (reader.Next(line)) {
        const bool known = b.ReadWord(line.word, reader, chars);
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
            lastNodes[k] = node = b.Child(node, chars[k], reader);
        lastChars = chars;
        if (chars.size() >= 2) {
            const std::uint32_t bit = PairBit(chars[0], chars[1]);
            b.pairFilter[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        }
        if (b.nodeWord[node] != 0)
            continue; // a word that comes again: the first line counts
        total += count;
        if (chars.size() == 1 && !syllablesOfLine.empty())
            b.alone[chars[0]] = syllablesOfLine[0];
        b.nodeWord[node] = std::uint32_t(b.words.size());
        TWord entry;
        entry.length = std::uint32_t(chars.size());
        readingAt.push_back(syllablesOfLine.empty() ? kNone : std::uint32_t(b.readings.size()));
        b.readings.insert(b.readings.end(), syllablesOfLine.begin(), syllablesOfLine.end());
        b.words.push_back(entry);
        b.counts.push_back(count);
    }
    if (b.words.size() == 1 && !mayBeEmpty)
        throw reader.Fail("not a word table: no word");
    b.Score(total, readingAt);
    Use(std::make_shared<const TCompiledFile>(b.Image(Fingerprint(dictionary)), name), false);
}

void TWordDictionary::TBuilder::ReadCharacters(const TDictionary& dictionary) {
    std::string keys;
    for (const TEntry& entry : dictionary.Entries()) {
        if (entry.key.empty())
            continue;
        charOfGbk[std::size_t(static_cast<unsigned char>(entry.key[0])) << 8 |
                  static_cast<unsigned char>(entry.key[1])] = TCharId(alone.size());
        alone.push_back(0);
        keys += entry.key;
    }
    charKeys = keys;
    // Their code points through the window's own widening; every key is a character of the BMP.
    std::string keys8;
    TextCodec::Gb18030ToUtf8(keys, keys8);
    const auto* p = reinterpret_cast<const unsigned char*>(keys8.data());
    const auto* const end = p + keys8.size();
    for (std::size_t c = 0; c < alone.size() && p < end; ++c) {
        const Utf8::TSequence key = Utf8::Next(p, end);
        if (key.state != Utf8::TSequence::Valid)
            break;
        if (key.codePoint < 0x10000)
            charOfCodePoint[key.codePoint] = TCharId(c);
        p += key.length;
    }
    for (std::size_t c = 0; c < alone.size(); ++c)
        alone[c] = Intern(*dictionary.ReadingOf(static_cast<unsigned char>(charKeys[2 * c]),
                                                static_cast<unsigned char>(charKeys[2 * c + 1])));
}

bool TWordDictionary::TBuilder::ReadWord(std::string_view word, const TReader& reader, std::vector<TCharId>& chars) const {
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

void TWordDictionary::TBuilder::Score(std::uint64_t total, const std::vector<std::uint32_t>& readingAt) {
    // Scores as the segmentation adds them up: ln(count) - ln(total).
    const double logTotal = std::log(double(std::max<std::uint64_t>(total, 1)));
    for (std::size_t w = 1; w < words.size(); ++w) {
        TWord& word = words[w];
        word.logProbability = std::log(double(counts[w])) - logTotal;
        word.readingAt = readingAt[w];
    }
    nodeScore.assign(nodeCount, HUGE_VAL);
    for (std::uint32_t node = 0; node < nodeCount; ++node)
        if (nodeWord[node] != 0)
            nodeScore[node] = words[nodeWord[node]].logProbability;
    charScore.assign(alone.size(), HUGE_VAL);
    for (std::size_t c = 0; c < alone.size(); ++c)
        if (rootEdges[c] != kNone)
            charScore[c] = nodeScore[rootEdges[c]];
    unknownLogProbability = std::log(1.0) - logTotal;
}

std::vector<std::uint64_t> TWordDictionary::TBuilder::Image(std::uint64_t fingerprint) const {
    std::string scalars(16, '\0');
    std::memcpy(scalars.data(), &fingerprint, 8);
    std::memcpy(scalars.data() + 8, &unknownLogProbability, 8);
    std::string syllableBytes(4 + 4 * syllables.size(), '\0');
    const std::uint32_t count = std::uint32_t(syllables.size());
    std::memcpy(syllableBytes.data(), &count, 4);
    for (std::size_t s = 0; s < syllables.size(); ++s) {
        syllableBytes += syllables[s];
        const std::uint32_t end = std::uint32_t(syllableBytes.size() - 4 - 4 * syllables.size());
        std::memcpy(syllableBytes.data() + 4 + 4 * s, &end, 4);
    }
    std::vector<std::uint32_t> stateWord;
    const std::vector<TCell> cells = DoubleArray(stateWord);
    return TCompiledFile::Make({{kScalars, scalars},
                                {kCharKeys, charKeys},
                                {kCharOfGbk, Bytes(charOfGbk)},
                                {kCharOfCodePoint, Bytes(charOfCodePoint)},
                                {kAlone, Bytes(alone)},
                                {kSyllables, syllableBytes},
                                {kWords, Bytes(words)},
                                {kReadings, Bytes(readings)},
                                {kNodeWord, Bytes(stateWord)},
                                {kCells, Bytes(cells)},
                                {kCharScore, Bytes(charScore)},
                                {kPairFilter, Bytes(pairFilter)},
                                {kCounts, Bytes(counts)},
                                {kRules, kContextRulesText}});
}

std::vector<TWordDictionary::TCell> TWordDictionary::TBuilder::DoubleArray(std::vector<std::uint32_t>& stateWord) const {
    // The children of each node, in order of character: from the root's array and the table of edges.
    std::vector<std::uint64_t> edgesByNode; // node << 40 | character << 24 | child
    edgesByNode.reserve(edgeCount + alone.size());
    for (std::size_t c = 0; c < rootEdges.size(); ++c)
        if (rootEdges[c] != kNone)
            edgesByNode.push_back(std::uint64_t(c) << 24 | rootEdges[c]);
    for (const std::uint64_t edge : edges)
        if (edge != 0)
            edgesByNode.push_back(edge);
    std::sort(edgesByNode.begin(), edgesByNode.end());
    std::vector<std::uint32_t> firstEdge(nodeCount + 1, 0); // of each node in edgesByNode
    for (const std::uint64_t edge : edgesByNode)
        ++firstEdge[(edge >> 40) + 1];
    for (std::uint32_t node = 0; node < nodeCount; ++node)
        firstEdge[node + 1] += firstEdge[node];

    // Each node's children go where all their cells are free, found from the first free cell on: a
    // cell's nextFree leads (with its chain shortened as it is followed) to the first free cell at or
    // after it.
    std::vector<TCell> cells(1);
    std::vector<std::uint32_t> nextFree{1};
    const auto grow = [&](std::size_t size) {
        while (cells.size() < size) {
            nextFree.push_back(std::uint32_t(cells.size()));
            cells.emplace_back();
        }
    };
    const auto firstFreeFrom = [&](std::uint32_t i) {
        grow(std::size_t(i) + 1);
        std::uint32_t root = i;
        while (root < cells.size() && nextFree[root] != root) {
            grow(std::size_t(nextFree[root]) + 1);
            root = nextFree[root];
        }
        while (i != root) {
            const std::uint32_t next = nextFree[i];
            nextFree[i] = root;
            i = next;
        }
        return root;
    };
    std::uint32_t fittedAt[33] = {}; // by bit width of the number of children
    stateWord.assign(1, nodeWord[kRoot]);
    cells[0].score = nodeScore[kRoot];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> queue{{kRoot, 0}}; // (node, its cell), breadth first
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const auto [node, state] = queue[q];
        const std::uint32_t from = firstEdge[node], to = firstEdge[node + 1];
        if (from == to)
            continue;
        const auto code = [&](std::uint32_t e) { return std::uint32_t(edgesByNode[e] >> 24 & 0xFFFF) + 1; };
        // A node with many children fits only where few cells are taken: its search begins at the base
        // where the last node with about as many children fitted, as what was too full then still is.
        const std::size_t many = std::bit_width(to - from);
        std::uint32_t base = 0;
        for (std::uint32_t cell = firstFreeFrom(code(from) + (many >= 3 ? fittedAt[many] : 0));;
             cell = firstFreeFrom(cell + 1)) {
            base = cell - code(from);
            bool fits = true;
            for (std::uint32_t e = from + 1; e < to && fits; ++e)
                fits = base + code(e) >= cells.size() || cells[base + code(e)].parent == kNone;
            if (fits)
                break;
        }
        cells[state].base = base;
        fittedAt[many] = base;
        grow(std::size_t(base) + code(to - 1) + 1);
        stateWord.resize(cells.size(), 0);
        for (std::uint32_t e = from; e < to; ++e) {
            const std::uint32_t cell = base + code(e), child = std::uint32_t(edgesByNode[e] & 0xFFFFFF);
            cells[cell].parent = state;
            cells[cell].score = nodeScore[child];
            stateWord[cell] = nodeWord[child];
            nextFree[cell] = cell + 1;
            queue.emplace_back(child, cell);
        }
    }
    stateWord.resize(cells.size(), 0);
    return cells;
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

TWordDictionary::TSyllableId TWordDictionary::TBuilder::Intern(std::string_view syllable) {
    const auto [found, added] = syllableIndex.emplace(AnsiString(syllable), TSyllableId(syllables.size()));
    if (added) {
        if (syllables.size() == kNoSyllable)
            throw TWordTableError("too many distinct syllables");
        syllables.emplace_back(syllable);
    }
    return found->second;
}

std::uint32_t TWordDictionary::TBuilder::Next(std::uint32_t node, TCharId c) const {
    if (node == kRoot)
        return rootEdges[c];
    const std::uint64_t key = std::uint64_t(node) << 16 | c;
    for (std::uint64_t slot = Hash(key) >> 24 & edgeMask;; slot = (slot + 1) & edgeMask) {
        if (edges[slot] >> 24 == key)
            return std::uint32_t(edges[slot] & 0xFFFFFF);
        if (edges[slot] == 0)
            return kNone;
    }
}

std::uint32_t TWordDictionary::TBuilder::Child(std::uint32_t node, TCharId c, const TReader& reader) {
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

void TWordDictionary::TBuilder::Put(std::uint64_t edge) {
    std::uint64_t slot = Hash(edge >> 24) >> 24 & edgeMask;
    while (edges[slot] != 0)
        slot = (slot + 1) & edgeMask;
    edges[slot] = edge;
}

std::uint64_t TWordDictionary::Fingerprint(const TDictionary& dictionary) {
    // FNV-1a over each entry's key and reading, each followed by a byte no GBK text holds.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const auto add = [&](std::string_view bytes) {
        for (const char b : bytes)
            hash = (hash ^ static_cast<unsigned char>(b)) * 0x100000001B3ull;
        hash = (hash ^ 0xFF) * 0x100000001B3ull;
    };
    for (const TEntry& entry : dictionary.Entries()) {
        add(entry.key);
        add(entry.reading);
    }
    return hash;
}

std::optional<TWordDictionary> TWordDictionary::FromCompiled(const TDictionary& dictionary,
                                                             std::shared_ptr<const TCompiledFile> file) {
    TWordDictionary table;
    table.Use(std::move(file), true);
    if (table.fingerprint != Fingerprint(dictionary))
        return std::nullopt;
    return table;
}

TWordDictionary TWordDictionary::Installed(const TDictionary& dictionary, std::shared_ptr<const TCompiledFile> compiled) {
    if (std::optional<TWordDictionary> table = FromCompiled(dictionary, std::move(compiled)))
        return std::move(*table);
    return FromFile(dictionary, DefaultPath()); // another dictionary list than the built-in one
}

void TWordDictionary::Use(std::shared_ptr<const TCompiledFile> compiled, bool check) {
    file = std::move(compiled);
    const auto fail = [&](const std::string& what) {
        return TWordTableError(file->Name() + ": the word table in the compiled readings " + what);
    };
    // A section as an array of T: its size a multiple of T's (count of them, unless 0).
    const auto section = [&]<typename T>(TSection id, std::size_t count, const char* what) {
        const std::span<const unsigned char> bytes = file->Section(id);
        if (bytes.size() % sizeof(T) != 0 || (count != 0 && bytes.size() != count * sizeof(T)))
            throw fail("has a section of " + std::to_string(bytes.size()) + " bytes for " + what);
        return std::span<const T>(reinterpret_cast<const T*>(bytes.data()), bytes.size() / sizeof(T));
    };
    const std::span<const std::uint64_t> scalars = section.template operator()<std::uint64_t>(kScalars, 2, "its numbers");
    fingerprint = scalars[0];
    std::memcpy(&unknownLogProbability, &scalars[1], 8);
    charKeys = section.template operator()<char>(kCharKeys, 0, "the characters");
    const std::size_t chars = charKeys.size() / 2;
    if (chars == 0 || chars >= kNoChar || charKeys.size() % 2 != 0)
        throw fail("has no characters, or too many");
    charOfGbk = section.template operator()<TCharId>(kCharOfGbk, 65536, "the characters by code");
    charOfCodePoint = section.template operator()<TCharId>(kCharOfCodePoint, 65536, "the characters by code point");
    alone = section.template operator()<TSyllableId>(kAlone, chars, "the readings alone");
    words = section.template operator()<TWord>(kWords, 0, "the words");
    readings = section.template operator()<TSyllableId>(kReadings, 0, "the readings of the words");
    nodeWord = section.template operator()<std::uint32_t>(kNodeWord, 0, "the trie's nodes");
    cells = section.template operator()<TCell>(kCells, nodeWord.size(), "the cells of the trie");
    charScore = section.template operator()<double>(kCharScore, chars, "the scores of the characters");
    pairFilter = section.template operator()<std::uint64_t>(kPairFilter, (std::size_t(1) << 23) / 64, "the pairs");
    counts = section.template operator()<std::uint32_t>(kCounts, words.size(), "the counts");
    rulesText = section.template operator()<char>(kRules, 0, "the context rules");

    const std::span<const unsigned char> syllableBytes = file->Section(kSyllables);
    std::uint32_t syllableCount = 0;
    if (syllableBytes.size() >= 4)
        std::memcpy(&syllableCount, syllableBytes.data(), 4);
    if (syllableBytes.size() < 4 + 4 * std::uint64_t(syllableCount) || syllableCount >= kNoSyllable)
        throw fail("has a section of syllables that does not hold together");
    const char* text = reinterpret_cast<const char*>(syllableBytes.data()) + 4 + 4 * std::size_t(syllableCount);
    const std::size_t textSize = syllableBytes.size() - 4 - 4 * std::size_t(syllableCount);
    syllables.clear();
    syllableIndex.clear();
    for (std::uint32_t s = 0, start = 0; s < syllableCount; ++s) {
        std::uint32_t end;
        std::memcpy(&end, syllableBytes.data() + 4 + 4 * std::size_t(s), 4);
        if (end < start || end > textSize)
            throw fail("has a section of syllables that does not hold together");
        syllables.emplace_back(text + start, end - start);
        syllableIndex.emplace(syllables.back(), TSyllableId(s));
        start = end;
    }
    if (!check)
        return;
    try {
        ContextRules::Read(ContextRulesText());
    } catch (const ContextRules::TError& error) {
        throw fail("has context rules that cannot be read: " + std::string(error.what()));
    }

    // Every index in the sections within what it indexes, so that no walk of the table leaves it and
    // none runs forever.
    const std::size_t nodes = nodeWord.size();
    if (words.empty() || nodes == 0)
        throw fail("has no words or no nodes");
    const auto within = [&](auto values, std::uint64_t limit, std::uint64_t allowed, const char* what) {
        for (const auto v : values)
            if (v >= limit && v != allowed)
                throw fail("has " + std::string(what) + " out of range");
    };
    within(charOfGbk, chars, kNoChar, "a character by code");
    within(charOfCodePoint, chars, kNoChar, "a character by code point");
    within(alone, syllableCount, syllableCount, "a reading alone");
    within(readings, syllableCount, syllableCount, "a syllable of a word");
    within(nodeWord, words.size(), words.size(), "a node's word");
    for (const TWord& word : words)
        if (word.length > kLongestWord ||
            (word.readingAt != kNone && (word.readingAt > readings.size() || word.length > readings.size() - word.readingAt)))
            throw fail("has a word whose reading lies outside its readings");
    // A walk goes from a cell to one that names it as its parent, which Next checks; a parent that is
    // no cell would be a node that cannot be reached, a sign of damage.
    for (const TCell& cell : cells)
        if (cell.parent >= nodes && cell.parent != kNone)
            throw fail("has a node whose parent is out of range");
}

std::vector<std::pair<std::uint32_t, std::string>> TWordDictionary::Sections() const {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (std::uint32_t id = kScalars; id <= kRules; ++id) {
        const std::span<const unsigned char> bytes = file->Section(id);
        out.emplace_back(id, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return out;
}

std::string TWordDictionary::DefaultPath() {
    return DataFiles::Path("words.txt");
}
