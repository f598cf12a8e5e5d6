// The context model's scores for the NumPy comparison (same_as_numpy.py).
//
//     scores MODEL < lines
//
// Each input line is a sentence in UTF-8, a tab, and its positions separated by spaces, each
// "POSITION:READING,READING..." with the candidate readings (or "POSITION:" for none). One run per
// line over all its positions; for each position one output line: the best candidate (or "-"), a tab,
// and the scores of all readings.
#include "text/ContextModel.h"

#include <QString>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: scores MODEL < lines\n";
        return 2;
    }
    try {
        const TContextModel model(argv[1]);
        TContextRun run(model);
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::size_t tab = line.find('\t');
            const std::u32string sentence = QString::fromUtf8(line.substr(0, tab)).toStdU32String();
            std::vector<std::size_t> positions;
            std::vector<std::vector<int>> candidates;
            std::istringstream fields(line.substr(tab + 1));
            std::string field;
            while (fields >> field) {
                const std::size_t colon = field.find(':');
                positions.push_back(std::stoul(field.substr(0, colon)));
                candidates.emplace_back();
                std::istringstream names(field.substr(colon + 1));
                std::string name;
                while (std::getline(names, name, ','))
                    if (const int r = model.FindReading(name); r >= 0)
                        candidates.back().push_back(r);
            }
            run.Run(sentence, positions);
            for (std::size_t k = 0; k < positions.size(); ++k) {
                const int best = run.Best(positions[k], candidates[k]);
                std::printf("%s\t", best < 0 ? "-" : std::string(model.Reading(best)).c_str());
                for (const float score : run.Scores(positions[k]))
                    std::printf(" %.9g", double(score));
                std::printf("\n");
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
