// The context model (text/ContextModel.h) on the CPP sentences: how often the model alone reads the
// marked character right, and how fast it runs. See bench/README.md, section "Context model".
//
//   bench_contextmodel [MODEL [FILE.sent...]]
//
// MODEL defaults to the build tree's share/morvane/g2pm.bin, the files to the two halves in
// tests/data/cpp/. Right: the best of all the model's readings is the label, as g2pM itself reads;
// over the whole line and over the clause around the character alone. Speed: each sentence run once
// over all its characters in both directions and the model's readings scored at the marked one;
// characters per second count the sentence's characters (the start and end tokens not counted).

#include "text/ContextModel.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TSentence {
    std::u32string text;
    std::size_t position;
    std::string label;
};

std::vector<TSentence> ReadCpp(const std::string& sentPath) {
    std::ifstream sentences(sentPath), labels(sentPath.substr(0, sentPath.size() - 5) + ".lb");
    std::vector<TSentence> out;
    std::string line, label;
    while (std::getline(sentences, line) && std::getline(labels, label)) {
        std::u32string text = QString::fromUtf8(line).toStdU32String();
        const std::size_t mark = text.find(U'\u2581');
        if (mark == text.npos || text.find(U'\u2581', mark + 1) != mark + 2)
            continue;
        text.erase(mark + 2, 1);
        text.erase(mark, 1);
        out.push_back({std::move(text), mark, label});
    }
    return out;
}

bool EndsClause(char32_t c) {
    return std::u32string_view(U"，。！？；：、,.!?;:…\u3000 ()（）《》「」『』“”\"").find(c) !=
           std::u32string_view::npos;
}

/// The clause around the marked character, cut at the punctuation that ends a clause.
TSentence Clause(const TSentence& s) {
    std::size_t start = s.position, end = s.position + 1;
    while (start > 0 && !EndsClause(s.text[start - 1]))
        --start;
    while (end < s.text.size() && !EndsClause(s.text[end]))
        ++end;
    return {s.text.substr(start, end - start), s.position - start, s.label};
}

double Right(const TContextModel& model, TContextRun& run, const std::vector<TSentence>& sentences) {
    std::size_t right = 0;
    for (const TSentence& s : sentences) {
        run.Run(s.text, {&s.position, 1});
        const std::span<const float> scores = run.Scores(s.position);
        const auto best = std::max_element(scores.begin(), scores.end()) - scores.begin();
        right += model.Reading(int(best)) == s.label;
    }
    return 100.0 * double(right) / double(sentences.size());
}

/// Characters per second, the fastest of several rounds over all sentences: the machine may be busy
/// with other work, which only ever adds time.
template <class F> double CharactersPerSecond(const std::vector<TSentence>& sentences, F f) {
    std::size_t characters = 0;
    for (const TSentence& s : sentences)
        characters += s.text.size();
    double fastest = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const TSentence& s : sentences)
            f(s);
        fastest = std::min(fastest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return double(characters) / fastest;
}

} // namespace

int main(int argc, char** argv) {
    const std::string modelPath = argc > 1 ? argv[1] : MORVANE_CONTEXT_MODEL;
    std::vector<std::string> files(argv + std::min(argc, 2), argv + argc);
    if (files.empty())
        files = {MORVANE_CPP_DIR "/tune.sent", MORVANE_CPP_DIR "/held-out.sent"};
    try {
        const auto loadStart = std::chrono::steady_clock::now();
        const TContextModel model(modelPath);
        const double loadMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
        std::printf("model %s: loaded and checked in %.2f ms\n", modelPath.c_str(), loadMs);
        TContextRun run(model);
        std::vector<TSentence> all;
        for (const std::string& file : files) {
            const std::vector<TSentence> sentences = ReadCpp(file);
            if (sentences.empty()) {
                std::fprintf(stderr, "%s: no marked sentences\n", file.c_str());
                return 1;
            }
            std::vector<TSentence> clauses;
            for (const TSentence& s : sentences)
                clauses.push_back(Clause(s));
            std::printf("%s: %zu sentences, right %.2f %% (line), %.2f %% (clause)\n", file.c_str(),
                        sentences.size(), Right(model, run, sentences), Right(model, run, clauses));
            all.insert(all.end(), sentences.begin(), sentences.end());
        }
        std::size_t characters = 0;
        for (const TSentence& s : all)
            characters += s.text.size();
        std::printf("speed on %zu sentences, %.1f characters each:\n", all.size(),
                    double(characters) / double(all.size()));
        const int candidates[] = {0, 1, 2};
        const double best = CharactersPerSecond(all, [&](const TSentence& s) {
            const std::size_t ends[] = {0, s.text.size() - 1};
            run.Run(s.text, ends);
            run.Best(s.position, candidates);
        });
        const double scores = CharactersPerSecond(all, [&](const TSentence& s) {
            const std::size_t ends[] = {0, s.text.size() - 1};
            run.Run(s.text, ends);
            run.Scores(s.position);
        });
        const double marked = CharactersPerSecond(all, [&](const TSentence& s) {
            run.Run(s.text, {&s.position, 1});
            run.Best(s.position, candidates);
        });
        std::printf("  whole sentence both ways, best of 3 readings: %.0f characters/s\n", best);
        std::printf("  whole sentence both ways, all %d scores:       %.0f characters/s\n",
                    model.ReadingCount(), scores);
        std::printf("  as far as the marked character, best of 3:      %.0f characters/s\n", marked);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
