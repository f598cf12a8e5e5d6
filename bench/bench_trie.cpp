// The word table's trie against marisa-trie, on the look-ups of the segmentation over real text: at
// each place of each run of dictionary characters, every word that starts there, walked until no word
// goes on. The table's own layout is a double array with a filter of first pairs, as the compiled
// readings hold it; marisa-trie (libmarisa, as OpenCC uses it) is measured when the build found it.
// Each gives the number of words found, which must be the same, the fastest of RUNS runs and its size.
// See bench/README.md, section "The word mode with the context model".
//
//   bench_trie [RUNS]

#include "BenchFiles.h"

#include "text/Dictionary.h"
#include "text/Utf8.h"
#include "text/WordDictionary.h"

#if MORVANE_BENCH_MARISA
#include <marisa.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TCharId = TWordDictionary::TCharId;

/// The characters of UTF-8 text as the table's ids (kNoChar for any other), with the byte where each
/// begins.
void Characters(const TWordDictionary& words, const std::string& text, std::vector<TCharId>& ids,
                std::vector<std::uint32_t>& at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        at.push_back(std::uint32_t(p - reinterpret_cast<const unsigned char*>(text.data())));
        const Utf8::TSequence sequence = Utf8::Next(p, end);
        p += std::max<std::size_t>(sequence.length, 1);
        ids.push_back(sequence.state == Utf8::TSequence::Valid ? words.CharOfCodePoint(sequence.codePoint)
                                                               : TWordDictionary::kNoChar);
    }
    at.push_back(std::uint32_t(text.size()));
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string corpus = CorpusFolder();
    const std::string text = ReadFile(corpus + "/poetry-10m.utf8.txt");
    if (text.empty()) {
        std::fprintf(stderr, "no corpus in %s: run bench/make-corpus.sh\n", corpus.c_str());
        return 1;
    }
    const TDictionary dictionary = TDictionary::FromText(TDictionary::BuiltInText());
    const std::string table = TWordDictionary::ReadFile(MORVANE_BENCH_WORDS, "word table");
    const TWordDictionary words(dictionary, table, MORVANE_BENCH_WORDS);
    std::vector<TCharId> ids;
    std::vector<std::uint32_t> at;
    Characters(words, text, ids, at);
    const std::size_t n = ids.size();
    constexpr std::size_t kLongest = TWordDictionary::kLongestWord;

    // The words again, from the table's text, each once.
    std::vector<std::vector<TCharId>> keys;
    std::vector<std::string> utf8Keys;
    std::vector<double> scores;
    {
        std::map<std::string, std::size_t> seen;
        double total = 0;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t tab = line.find('\t');
            const std::string word = line.substr(0, tab);
            const double count = std::strtod(line.c_str() + tab + 1, nullptr);
            total += count;
            if (!seen.emplace(word, keys.size()).second)
                continue;
            std::vector<TCharId> key;
            std::vector<std::uint32_t> unused;
            Characters(words, word, key, unused);
            if (std::find(key.begin(), key.end(), TWordDictionary::kNoChar) != key.end())
                continue;
            keys.push_back(std::move(key));
            utf8Keys.push_back(word);
            scores.push_back(count);
        }
        for (double& score : scores)
            score = std::log(score / total);
    }

    std::printf("%-52s %12s %12s %10s\n", "layout", "words found", "ms (fastest)", "MB");
    const auto report = [](const char* name, std::size_t found, double ms, std::size_t bytes) {
        std::printf("%-52s %12zu %12.1f %10.1f\n", name, found, ms, double(bytes) / 1e6);
    };

    std::size_t found = 0;
    double sum = 0;
    const double ours = FastestMilliseconds(runs, [&] {
        found = 0;
        sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (ids[i] == TWordDictionary::kNoChar)
                continue;
            std::uint32_t node = TWordDictionary::kRoot;
            for (std::size_t j = i; j < n && j - i < kLongest && ids[j] != TWordDictionary::kNoChar; ++j) {
                if (j == i + 1 && !words.MayStart(ids[i], ids[j]))
                    break;
                node = words.Next(node, ids[j]);
                if (node == TWordDictionary::kNone)
                    break;
                if (const double score = words.ScoreAt(node); score != HUGE_VAL) {
                    ++found;
                    sum += score;
                }
            }
        }
    });
    std::size_t tableBytes = 0;
    for (const auto& section : words.Sections())
        tableBytes += section.second.size();
    report("the table's own (double array, filter), whole table", found, ours, tableBytes);


#if MORVANE_BENCH_MARISA
    marisa::Keyset keyset;
    for (const std::string& key : utf8Keys)
        keyset.push_back(key.c_str(), key.size());
    marisa::Trie trie;
    trie.build(keyset);
    std::vector<double> scoreOfKey(trie.size());
    {
        marisa::Agent agent;
        for (std::size_t k = 0; k < utf8Keys.size(); ++k) {
            agent.set_query(utf8Keys[k].c_str(), utf8Keys[k].size());
            if (trie.lookup(agent))
                scoreOfKey[agent.key().id()] = scores[k];
        }
    }
    const double ms = FastestMilliseconds(runs, [&] {
        found = 0;
        sum = 0;
        marisa::Agent agent;
        for (std::size_t i = 0; i < n; ++i) {
            if (ids[i] == TWordDictionary::kNoChar)
                continue;
            std::size_t j = i;
            while (j < n && j - i < kLongest && ids[j] != TWordDictionary::kNoChar)
                ++j;
            agent.set_query(text.data() + at[i], at[j] - at[i]);
            while (trie.common_prefix_search(agent)) {
                ++found;
                sum += scoreOfKey[agent.key().id()];
            }
        }
    });
    report("marisa-trie, trie only", found, ms, trie.io_size());
#else
    std::printf("marisa-trie: not measured (libmarisa-dev was not found when this was built)\n");
#endif
    std::printf("(%zu characters of text, %zu words)\n", n, keys.size());
    return 0;
}
