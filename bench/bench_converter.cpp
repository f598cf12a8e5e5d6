// The one pass of OnePass.h on the corpus in memory: the pass alone, without reading, checking or
// writing, in each style and both text forms, and the check of UTF-8 input beside it. See
// bench/README.md, section "Batch converter".
//
//   bench_converter [RUNS]

#include "BenchFiles.h"

#include "text/OnePass.h"
#include "text/Pages.h"
#include "text/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string corpus = CorpusFolder();
    const std::string utf8 = ReadFile(corpus + "/poetry-10m.utf8.txt");
    const std::string gb18030 = ReadFile(corpus + "/poetry-10m.gb18030.txt");
    if (utf8.empty() || gb18030.empty()) {
        std::fprintf(stderr, "no corpus in %s: run bench/make-corpus.sh\n", corpus.c_str());
        return 1;
    }
    const std::string_view dictionaryText = TDictionary::BuiltInText();

    std::printf("%-34s %10s %10s %12s %10s\n", "case", "input B", "output B", "ms (fastest)", "input MB/s");
    const auto report = [](const char* name, std::size_t in, std::size_t out, double ms) {
        std::printf("%-34s %10zu %10zu %12.2f %10.0f\n", name, in, out, ms, double(in) / 1e6 / (ms / 1e3));
    };

    const double checkMs = FastestMilliseconds(runs, [&] {
        if (TextCodec::CheckUtf8(utf8).stop != TextCodec::TCheck::End)
            std::abort();
    });
    report("check UTF-8", utf8.size(), 0, checkMs);

    double prepareMs = 0;
    for (const TTextForm form : {TTextForm::Utf8, TTextForm::Ansi}) {
        const std::string& text = form == TTextForm::Utf8 ? utf8 : gb18030;
        for (const TLayout layout : {TLayout::Plain, TLayout::Spaced, TLayout::Annotated}) {
            const TStyle style{layout};
            prepareMs = std::max(prepareMs, FastestMilliseconds(runs, [&] {
                                     const TOnePass prepared(TDictionary::FromText(dictionaryText), style, form);
                                     if (!prepared.Qualifies())
                                         std::abort();
                                 }));
            const TOnePass prepared(TDictionary::FromText(dictionaryText), style, form);
            // Output as the program writes it: 1 MiB at a time into the same buffer.
            TByteBuffer output;
            output.Resize((std::size_t(1) << 20) + prepared.Room());
            std::size_t written = 0;
            const double ms = FastestMilliseconds(runs, [&] {
                written = 0;
                std::size_t done = 0;
                while (done < text.size()) {
                    const auto step = prepared.Convert(std::string_view(text).substr(done), output.Data(),
                                                       output.Size(), true);
                    done += step.read;
                    written += step.written;
                }
            });
            const std::string name =
                std::string(form == TTextForm::Utf8 ? "one pass UTF-8, " : "one pass GB18030, ") +
                (layout == TLayout::Plain    ? "plain"
                 : layout == TLayout::Spaced ? "spaced"
                                             : "annotated");
            report(name.c_str(), text.size(), written, ms);
        }
    }
    std::printf("preparing the shipped dictionary: %.2f ms at most (fastest, per form and style)\n",
                prepareMs);
    return 0;
}
