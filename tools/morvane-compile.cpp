// morvane-compile: the compiled readings (CompiledFile.h) from their text sources, at build time.
//
//     morvane-compile WORDS MODEL OUT
//
// WORDS is the word table in text (resources/words.txt), read on the built-in dictionary list; MODEL the
// compiled context model (share/morvane/g2pm.bin, made by tools/gen_g2pm.py). OUT holds the table's
// sections, with the context rules (resources/context-rules.txt, which the program compiles in), and the
// model's image; it is written beside itself first and then put in place.
#include "text/CompiledFile.h"
#include "text/ContextModel.h"
#include "text/WordDictionary.h"

#include <QFile>
#include <QSaveFile>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: morvane-compile WORDS MODEL OUT\n";
        return 2;
    }
    try {
        const TDictionary dictionary = TDictionary::FromText(TDictionary::BuiltInText());
        const TWordDictionary words = TWordDictionary::FromFile(dictionary, argv[1]);
        const TContextModel checked(argv[2]); // a model that the programs could not use is not compiled in
        QFile model(QString::fromLocal8Bit(argv[2]));
        if (!model.open(QIODevice::ReadOnly))
            throw TContextModelError(std::string(argv[2]) + ": " + model.errorString().toStdString());
        const QByteArray modelBytes = model.readAll();

        std::vector<std::pair<std::uint32_t, std::string>> sections = words.Sections();
        std::vector<std::pair<std::uint32_t, std::string_view>> parts(sections.begin(), sections.end());
        parts.emplace_back(TCompiledFile::kModelSection, std::string_view(modelBytes.constData(), std::size_t(modelBytes.size())));
        const std::vector<std::uint64_t> image = TCompiledFile::Make(parts);

        QSaveFile out(QString::fromLocal8Bit(argv[3]));
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(image.data()), qint64(image.size() * 8)) != qint64(image.size() * 8) ||
            !out.commit())
            throw std::runtime_error(std::string(argv[3]) + ": " + out.errorString().toStdString());
    } catch (const std::exception& error) {
        std::cerr << "morvane-compile: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
