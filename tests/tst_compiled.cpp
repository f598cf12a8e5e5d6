// The compiled readings: the shipped file read as it lies gives the table that its text gives, and
// files that are damaged, truncated, foreign or made on another dictionary list give an error naming
// the file and the fault, or the text, never a crash or a wrong reading.
#include "Gbk.h"
#include "Images.h"
#include "TestFiles.h"

#include "text/CompiledFile.h"
#include "text/ContextModel.h"
#include "text/WordConverter.h"
#include "text/WordDictionary.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

/// Where the section with this id begins in a compiled file, -1 for none.
qsizetype SectionAt(const QByteArray& bytes, std::uint32_t id) {
    // The section count is read from byte 12 of the header. The directory starts at byte 64 with
    // 24-byte entries: the id is the first 4 bytes, and the 8-byte value at +8 is returned as the
    // section's start. For example, entry s = 2 lies at 112, and its start is read at 120.
    for (std::uint32_t s = 0; s < At<std::uint32_t>(bytes, 12); ++s)
        if (At<std::uint32_t>(bytes, 64 + 24 * s) == id)
            return qsizetype(At<std::uint64_t>(bytes, 64 + 24 * s + 8));
    // The caller's check that at >= offset catches this -1.
    return -1;
}

// The table's section ids (WordDictionary.cpp).
constexpr std::uint32_t kAlone = 5, kWords = 7, kCells = 10, kRules = 14;

} // namespace

class TestCompiled : public QObject {
    Q_OBJECT

    QByteArray shipped;
    // Built from the shipped dictionary text. Every slot uses this list, so the compiled file must
    // match it for FromCompiled to succeed.
    TDictionary dictionary = TDictionary::FromText(TDictionary::BuiltInText());

private slots:
    void initTestCase() {
        shipped = ReadFile(QStringLiteral(MORVANE_READINGS));
        // An empty read fails the whole test case, with the path as the message.
        QVERIFY2(!shipped.isEmpty(), MORVANE_READINGS);
    }

    void compiledTableIsTheText() {
        // The same readings through the compiled table as through the text it was compiled from, and the
        // model in the same file.
        const auto compiled = std::make_shared<const TCompiledFile>(MORVANE_READINGS);
        // FromCompiled gives an empty optional when the file does not fit the dictionary; here it
        // must give a table.
        const std::optional<TWordDictionary> fromFile = TWordDictionary::FromCompiled(dictionary, compiled);
        QVERIFY(fromFile);
        const TWordDictionary fromText = TWordDictionary::FromFile(dictionary, MORVANE_WORDS);
        // The two tables must agree on their counts before the conversions are compared.
        QCOMPARE(fromFile->CharCount(), fromText.CharCount());
        QCOMPARE(fromFile->SyllableCount(), fromText.SyllableCount());
        const TContextModel model(compiled->Section(TCompiledFile::kModelSection), compiled->Name());
        const std::string text = "银行行长说，他还了所有的债。翟先生长得很高；会计和好奇的难民。一行人走了。";
        // The comparison runs twice, first with no context model and then with the model stored in
        // the same compiled file. The two converters must agree both times.
        for (const TContextModel* withModel : {static_cast<const TContextModel*>(nullptr), &model}) {
            TWordConverter a(*fromFile, TStyle{TLayout::Annotated, TTones::Marks}, TTextForm::Utf8);
            TWordConverter b(fromText, TStyle{TLayout::Annotated, TTones::Marks}, TTextForm::Utf8);
            a.SetContextModel(withModel);
            b.SetContextModel(withModel);
            QCOMPARE(a.Convert(text), b.Convert(text));
        }
        const auto sections = fromText.Sections();
        // Every section that the text-built table produces must equal, byte for byte, the section
        // with the same id in the compiled file. The message names the id that differs.
        for (const auto& [id, bytes] : sections) {
            const std::span<const unsigned char> there = compiled->Section(id);
            QVERIFY2(std::string_view(reinterpret_cast<const char*>(there.data()), there.size()) == bytes,
                     qPrintable(QStringLiteral("section %1").arg(id)));
        }
    }

    void anotherDictionaryListTakesTheText() {
        const auto compiled = std::make_shared<const TCompiledFile>(MORVANE_READINGS);
        const TDictionary other(std::vector<AnsiString>{Gbk("银yín"), Gbk("行xíng")});
        // This two-entry list is not the one the file was made on. FromCompiled must return an
        // empty optional without throwing.
        QVERIFY(!TWordDictionary::FromCompiled(other, compiled));
    }

    void damagedFilesSayWhatIsWrong_data() {
        QTest::addColumn<std::uint32_t>("section"); // what offset counts from: 0 the file, else a section
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes"); // written at offset
        QTest::addColumn<int>("size");         // the file cut to this many bytes (-1: the whole; -2: 64 more)
        QTest::addColumn<bool>("reseal");      // checksum made right again, for faults behind it
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << 0u << 0 << QByteArray() << 0 << false << "0 bytes, shorter than its header of 64";
        QTest::newRow("foreign: a PNG") << 0u << 0 << QByteArray("\x89PNG\r\n\x1a\n") << -1 << false
                                        << "not compiled readings: the file does not begin with their magic number";
        QTest::newRow("another version") << 0u << 8 << Raw(std::uint32_t(3)) << -1 << false
                                         << "format is version 3, this program reads version 2";
        QTest::newRow("truncated") << 0u << 0 << QByteArray() << 1000000 << false
                                   << "the file has 1000000 bytes where its header says " + QString::number(shipped.size()) +
                                          ": it is truncated";
        QTest::newRow("bytes after its end") << 0u << 0 << QByteArray() << -2 << false << "bytes after its end";
        // The byte written at 5000000 is left under the old checksum, so the checksum test must
        // report it.
        QTest::newRow("a damaged byte") << 0u << 5000000 << QByteArray("\x01") << -1 << false
                                        << "damaged: their checksum does not match";
        // Rows with reseal true put their fault behind a checksum that is right again. The reader
        // then gets past its checksum test and must find the fault itself.
        QTest::newRow("too many sections") << 0u << 12 << Raw(std::uint32_t(100)) << -1 << true
                                           << "have 100 sections, more than 64";
        // These two rows write into the first directory entry: +8 is the start that SectionAt
        // reads, and +16 is the 8-byte field after it.
        QTest::newRow("a section out of place") << 0u << 64 + 8 << Raw(std::uint64_t(3)) << -1 << true
                                                << "section 0 of the compiled readings lies outside the file";
        QTest::newRow("a section beyond the end") << 0u << 64 + 16 << Raw(std::uint64_t(1) << 40) << -1 << true
                                                  << "section 0 of the compiled readings lies outside the file";
        // This row and the ones below it count their offset from the start of the named section,
        // as found in the shipped file's directory.
        QTest::newRow("a reading alone beyond the syllables") << kAlone << 0 << Raw(std::uint16_t(0xFFF0)) << -1 << true
                                                              << "has a reading alone out of range";
        QTest::newRow("a word's reading beyond the readings") << kWords << 16 + 4 << Raw(std::uint32_t(0xFFFFFFF0)) << -1
                                                              << true << "has a word whose reading lies outside";
        QTest::newRow("a node's parent beyond the nodes") << kCells << 16 + 4 << Raw(std::uint32_t(0xFFFFFFF0)) << -1
                                                          << true << "has a node whose parent is out of range";
        QTest::newRow("a rule of no kind") << kRules << 0 << QByteArray("only-here\t") << -1 << true
                                           << "has context rules that cannot be read: line 1: no kind of rule: 'only-here'";
        QTest::newRow("a rule without its reading") << kRules << 0 << QByteArray("run-end\t\xe8\xbf\x98\n#") << -1 << true
                                                    << "line 1: 'run-end' has 2 fields, not 1";
        QTest::newRow("a damaged model") << TCompiledFile::kModelSection << 3000000 << QByteArray("\x7f\x7f\x7f\x7f") << -1
                                         << true << "the context model is damaged: its checksum does not match";
    }
    void damagedFilesSayWhatIsWrong() {
        QFETCH(std::uint32_t, section);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(int, size);
        QFETCH(bool, reseal);
        QFETCH(QString, message);
        QByteArray content = shipped;
        // With section 0 the offset counts from the file's start; otherwise it counts from the
        // section's start in the unchanged content. For example, the kWords row writes at that
        // section's start plus 20.
        const qsizetype at = (section == 0 ? 0 : SectionAt(content, section)) + offset;
        // If SectionAt found no such id, at would be offset − 1. This check stops that before
        // anything is written.
        QVERIFY(at >= offset);
        // replace swaps bytes.size() bytes for the same number, so the file keeps its length. An
        // empty bytes leaves the content as it was.
        content.replace(at, bytes.size(), bytes);
        // A size of −1 keeps the whole file, 0 and 1000000 cut it, and −2 appends 64 zero bytes.
        if (size >= 0)
            content.truncate(size);
        else if (size == -2)
            content.append(64, '\0');
        if (reseal)
            Reseal(content, 24);
        // The temporary folder goes with `folder` at the end of each row, and every row starts
        // from a fresh copy of the shipped bytes.
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/readings.bin");
        WriteFile(path, content);
        // Opening the file, building the table or reading the model must throw for every row.
        // Reaching QFAIL means the damage went unnoticed.
        try {
            const auto compiled = std::make_shared<const TCompiledFile>(path.toStdString());
            const std::optional<TWordDictionary> words = TWordDictionary::FromCompiled(dictionary, compiled);
            const TContextModel model(compiled->Section(TCompiledFile::kModelSection), compiled->Name());
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            const QString what = QString::fromUtf8(error.what());
            // The message must begin with the file path and ": ", and contain the row's text, so
            // that it names both the file and the fault.
            QVERIFY2(what.startsWith(path + ": ") && what.contains(message), qPrintable(what));
        }
    }
};

QTEST_GUILESS_MAIN(TestCompiled)
#include "tst_compiled.moc"
