#include "text/WordDictionary.h"

#include "text/TextCodec.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

/// The pinyin letters with a mark that readings use, and their code page 936 codes (row A8).
struct TPinyinLetter {
    char32_t codePoint;
    unsigned char trail;
};
constexpr TPinyinLetter kPinyinLetters[] = {
    {0x0101, 0xA1}, {0x00E1, 0xA2}, {0x01CE, 0xA3}, {0x00E0, 0xA4}, {0x0113, 0xA5}, {0x00E9, 0xA6},
    {0x011B, 0xA7}, {0x00E8, 0xA8}, {0x012B, 0xA9}, {0x00ED, 0xAA}, {0x01D0, 0xAB}, {0x00EC, 0xAC},
    {0x014D, 0xAD}, {0x00F3, 0xAE}, {0x01D2, 0xAF}, {0x00F2, 0xB0}, {0x016B, 0xB1}, {0x00FA, 0xB2},
    {0x01D4, 0xB3}, {0x00F9, 0xB4}, {0x01D6, 0xB5}, {0x01D8, 0xB6}, {0x01DA, 0xB7}, {0x01DC, 0xB8},
    {0x00FC, 0xB9},
};

constexpr char32_t kNotUtf8 = 0x110000;

/// Decodes the UTF-8 sequence at p and moves p on; kNotUtf8 for a byte that cannot start one or a
/// sequence without its continuation bytes. (Overlong forms decode to what they spell; they cannot
/// spell a character of the table.)
char32_t Decode(const unsigned char*& p, const unsigned char* end) {
    const unsigned b0 = *p++;
    if (b0 < 0x80)
        return b0;
    if (b0 < 0xC2 || b0 > 0xF4)
        return kNotUtf8;
    const int more = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
    char32_t cp = b0 & (0x3F >> more);
    for (int k = 0; k < more; ++k, ++p) {
        if (p == end || (*p & 0xC0) != 0x80)
            return kNotUtf8;
        cp = cp << 6 | (*p & 0x3F);
    }
    return cp;
}

} // namespace

TWordDictionary::TWordDictionary(const TDictionary& dictionary, std::string_view text, const std::string& name)
    : charOfGbk(65536, kNoChar) {
    const auto fail = [&](std::size_t line, const std::string& what) -> TWordTableError {
        return TWordTableError(name + (line ? ": line " + std::to_string(line) : std::string()) + ": " + what);
    };
    if (const std::string why = dictionary.WhyNotOnePass({}); !why.empty())
        throw fail(0, "the dictionary list cannot carry words (" + why + ")");

    // The characters, and their code points through the window's own widening.
    std::string keys;
    for (const TEntry& entry : dictionary.Entries()) {
        if (entry.key.empty())
            continue;
        charOfGbk[std::size_t(static_cast<unsigned char>(entry.key[0])) << 8 |
                  static_cast<unsigned char>(entry.key[1])] = TCharId(charKeys.size());
        charKeys.push_back(entry.key);
        keys += entry.key;
    }
    if (charKeys.empty())
        throw fail(0, "the dictionary list is empty, so no word of the table can be read");
    std::string keys8;
    TextCodec::Gb18030ToUtf8(keys, keys8);
    std::vector<TCharId> charOfCodePoint(65536, kNoChar); // every key is a character of the BMP
    {
        const auto* p = reinterpret_cast<const unsigned char*>(keys8.data());
        const auto* const end = p + keys8.size();
        for (std::size_t c = 0; c < charKeys.size() && p < end; ++c)
            if (const char32_t cp = Decode(p, end); cp < 0x10000)
                charOfCodePoint[cp] = TCharId(c);
    }
    alone.resize(charKeys.size());
    for (std::size_t c = 0; c < charKeys.size(); ++c)
        alone[c] = Intern(*dictionary.ReadingOf(static_cast<unsigned char>(charKeys[c][0]),
                                                static_cast<unsigned char>(charKeys[c][1])));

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

    std::uint64_t total = 0;
    // Syllables by their UTF-8 bytes, which fit in 8 (at most six letters, two bytes for a marked one),
    // in an open-addressed table that no table of pinyin fills (some 1,500 syllables); 0 is empty.
    constexpr std::size_t kSyllableSlots = 1 << 14;
    std::vector<std::uint64_t> syllableKeys(kSyllableSlots, 0);
    std::vector<TSyllableId> syllableIds(kSyllableSlots, 0);
    std::size_t syllablesSeen = 0;
    std::vector<TCharId> chars;
    std::vector<TCharId> lastChars;        // of the word before, and the nodes it went through
    std::vector<std::uint32_t> lastNodes;
    std::vector<TSyllableId> syllablesOfLine;
    const std::size_t expected = text.size() / 20; // words, some 25 bytes a line in the shipped table
    words.reserve(expected);
    counts.reserve(expected);
    readingAt.reserve(expected);
    readings.reserve(expected * 3);
    nodeWord.reserve(expected * 3);
    std::vector<std::uint32_t> aloneCount(charKeys.size(), 0);
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == text.npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == line.npos ? line.npos : line.find('\t', tab1 + 1);
        if (tab2 == line.npos)
            throw fail(lineNumber, "not a word table line (word, count and reading, separated by tabs)");
        const std::string_view word = line.substr(0, tab1);
        const std::string_view countText = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view reading = line.substr(tab2 + 1);

        chars.clear();
        bool known = !word.empty();
        for (const auto *p = reinterpret_cast<const unsigned char*>(word.data()), *e = p + word.size(); p < e;) {
            const char32_t cp = Decode(p, e);
            if (cp == kNotUtf8)
                throw fail(lineNumber, "not a word table: not UTF-8 text");
            const TCharId c = cp < 0x10000 ? charOfCodePoint[cp] : kNoChar;
            if (c == kNoChar) {
                known = false;
                break;
            }
            chars.push_back(c);
        }
        std::uint64_t count = 0;
        for (const char digit : countText) {
            if (digit < '0' || digit > '9' || count > 0xFFFFFFFFull)
                throw fail(lineNumber, "the count is not a number");
            count = count * 10 + std::uint64_t(digit - '0');
        }
        if (countText.empty() || count == 0 || count > 0xFFFFFFFFull)
            throw fail(lineNumber, "the count is not a number from 1 to 4294967295");
        syllablesOfLine.clear();
        for (std::size_t s = 0; s < reading.size();) {
            std::size_t space = reading.find(' ', s);
            if (space == reading.npos)
                space = reading.size();
            const std::string_view syllable8 = reading.substr(s, space - s);
            s = space + 1;
            if (syllable8.empty() || syllable8.size() > 8)
                throw fail(lineNumber, "the reading has a syllable that is empty or too long");
            std::uint64_t packed = 0;
            std::memcpy(&packed, syllable8.data(), syllable8.size());
            std::size_t slot = Hash(packed) >> 50 & (kSyllableSlots - 1);
            while (syllableKeys[slot] != 0 && syllableKeys[slot] != packed)
                slot = (slot + 1) & (kSyllableSlots - 1);
            if (syllableKeys[slot] == 0) {
                if (++syllablesSeen > kSyllableSlots / 2)
                    throw fail(lineNumber, "the table has too many distinct syllables");
                AnsiString syllable;
                for (const auto *p = reinterpret_cast<const unsigned char*>(syllable8.data()),
                                *e = p + syllable8.size();
                     p < e;) {
                    const char32_t cp = Decode(p, e);
                    if (cp >= 'a' && cp <= 'z') {
                        syllable.push_back(char(cp));
                        continue;
                    }
                    bool letter = false;
                    for (const TPinyinLetter& l : kPinyinLetters)
                        if (l.codePoint == cp) {
                            syllable.push_back(char(0xA8));
                            syllable.push_back(char(l.trail));
                            letter = true;
                        }
                    if (!letter)
                        throw fail(lineNumber, "the reading holds a character that is no pinyin letter");
                }
                if (syllable.empty())
                    throw fail(lineNumber, "the reading has an empty syllable");
                syllableKeys[slot] = packed;
                syllableIds[slot] = Intern(syllable);
            }
            syllablesOfLine.push_back(syllableIds[slot]);
        }
        if (!known)
            continue; // a word with a character that the dictionary list lacks
        if (!syllablesOfLine.empty() && syllablesOfLine.size() != chars.size())
            throw fail(lineNumber, "the reading has " + std::to_string(syllablesOfLine.size()) +
                                       " syllables for " + std::to_string(chars.size()) + " characters");
        // The table is sorted, so a word mostly begins as the one before it: its nodes are known.
        std::size_t shared = 0;
        while (shared < chars.size() && shared < lastChars.size() && chars[shared] == lastChars[shared])
            ++shared;
        lastNodes.resize(chars.size());
        std::uint32_t node = shared == 0 ? kRoot : lastNodes[shared - 1];
        for (std::size_t k = shared; k < chars.size(); ++k)
            lastNodes[k] = node = Child(node, chars[k]);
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
        for (const TSyllableId syllable : syllablesOfLine)
            readings.push_back(syllable);
        words.push_back(entry);
        counts.push_back(std::uint32_t(count));
    }
    if (words.size() == 1)
        throw fail(0, "not a word table: no word");
    // Scores as the segmentation adds them up: ln(count) - ln(total).
    const double logTotal = std::log(double(total));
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

TWordDictionary TWordDictionary::FromFile(const TDictionary& dictionary, const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw TWordTableError(path + ": cannot read the word table: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TWordTableError(path + ": cannot read the word table: " + file.errorString().toStdString());
    return TWordDictionary(dictionary, std::string_view(bytes.constData(), std::size_t(bytes.size())), path);
}

TWordDictionary::TSyllableId TWordDictionary::FindSyllable(std::string_view syllable) const {
    const auto found = syllableIndex.find(AnsiString(syllable));
    return found == syllableIndex.end() ? kNoSyllable : found->second;
}

TWordDictionary::TSyllableId TWordDictionary::Intern(std::string_view syllable) {
    const auto [found, added] = syllableIndex.emplace(AnsiString(syllable), TSyllableId(syllables.size()));
    if (added) {
        if (syllables.size() == kNoSyllable)
            throw TWordTableError("the word table has too many distinct syllables");
        syllables.emplace_back(syllable);
    }
    return found->second;
}

std::uint32_t TWordDictionary::Child(std::uint32_t node, TCharId c) {
    if (const std::uint32_t found = Next(node, c); found != kNone)
        return found;
    if (nodeCount == 0xFFFFFF)
        throw TWordTableError("the word table has too many words");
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
    std::string program(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    program.resize(length > 0 ? std::size_t(length) : 0);
    const std::size_t slash = program.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
    return folder + "/../share/morvane/words.txt";
}
