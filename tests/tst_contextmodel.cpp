// The context model: readings from the sentence on the compiled model, the limits of a run, and model
// files that are damaged, truncated or foreign, which must give an error naming the file and the fault.
// The scores themselves are held to the NumPy model of the network by g2pm/same_as_numpy.py.
#include "Images.h"
#include "TestFiles.h"

#include "text/ContextModel.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Looks up the reading's index. If the model lacks the name, qFatal ends the whole run, so a name
// the model lacks never reaches a test as −1.
int Reading(const TContextModel& model, const char* name) {
    const int r = model.FindReading(name);
    if (r < 0)
        qFatal("the model has no reading %s", name);
    return r;
}

} // namespace

class TestContextModel : public QObject {
    Q_OBJECT

    QByteArray shipped;

private slots:
    void initTestCase() {
        shipped = ReadFile(QStringLiteral(MORVANE_CONTEXT_MODEL));
        QVERIFY2(!shipped.isEmpty(), MORVANE_CONTEXT_MODEL);
    }

    void readsAPolyphoneFromItsSentence_data() {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("best");
        // Positions count characters in the sentence. In the first row, 了 is character 7 (于 is 0).
        QTest::newRow("了 after a verb")
            << "于是向上级递交了结案报告。" << 7 << QStringList{"liao3", "le5", "liao4"} << "le5";
        QTest::newRow("重 in 重新") << "我们重新开始吧" << 2 << QStringList{"zhong4", "chong2"} << "chong2";
        QTest::newRow("重 in 重要") << "这件事很重要" << 4 << QStringList{"chong2", "zhong4"} << "zhong4";
        QTest::newRow("长 at the start") << "长江很长" << 0 << QStringList{"zhang3", "chang2"} << "chang2";
        // With no candidates, Best gives a negative value, which the test compares as the empty
        // string.
        QTest::newRow("no candidates") << "长江很长" << 0 << QStringList{} << "";
    }
    void readsAPolyphoneFromItsSentence() {
        QFETCH(QString, sentence);
        QFETCH(int, position);
        QFETCH(QStringList, candidates);
        QFETCH(QString, best);
        const TContextModel model(MORVANE_CONTEXT_MODEL);
        std::vector<int> readings;
        for (const QString& name : candidates)
            readings.push_back(Reading(model, name.toUtf8().constData()));
        // A TContextRun keeps the scores of its last Run over a sentence, and Best and Scores
        // answer from them. So Run must come first.
        TContextRun run(model);
        const std::size_t at = std::size_t(position);
        // The sentence is passed as UTF-32 so that positions index characters, not bytes; only one
        // position is asked about.
        run.Run(sentence.toStdU32String(), {&at, 1});
        const int r = run.Best(at, readings);
        QCOMPARE(r < 0 ? QString() : QString::fromUtf8(model.Reading(r)), best);
        // When Best chooses a reading, Scores holds one float per reading of the model, and the
        // chosen reading must score at least as high as every candidate.
        if (r >= 0) {
            const std::span<const float> scores = run.Scores(at);
            QCOMPARE(scores.size(), std::size_t(model.ReadingCount()));
            for (const int other : readings)
                QVERIFY(scores[std::size_t(r)] >= scores[std::size_t(other)]);
        }
    }

    void answersWithinItsRunOnly() {
        const TContextModel model(MORVANE_CONTEXT_MODEL);
        // Reading names are numbered pinyin, written with u: as in "lu:4". A name without a tone
        // number, such as "hao", is not found.
        QCOMPARE(QString::fromUtf8(model.Reading(Reading(model, "lu:4"))), QStringLiteral("lu:4"));
        QCOMPARE(model.FindReading("hao"), -1);
        // Characters outside the vocabulary map to UnknownId; U+10FFFF is the largest code point.
        QCOMPARE(model.CharacterId(U'\x10FFFF'), model.UnknownId());
        QCOMPARE_NE(model.CharacterId(U'长'), model.UnknownId());
        // Choices gives the model's readings for a character in stored order. 为 has two, while 'a'
        // and an unknown code point have none.
        const std::span<const std::uint16_t> wei = model.Choices(U'为');
        QCOMPARE(wei.size(), std::size_t(2));
        QCOMPARE(QString::fromUtf8(model.Reading(wei[0])) + u' ' + QString::fromUtf8(model.Reading(wei[1])),
                 QStringLiteral("wei4 wei2"));
        QVERIFY(model.Choices(U'a').empty());
        QVERIFY(model.Choices(U'\x10FFFF').empty());

        TContextRun run(model);
        const std::u32string sentence = U"他长得很高，长江很长";
        // The positions may come in any order. The sentence runs 他0 长1 … ，5 长6, so this run covers
        // characters 1 to 5.
        const std::size_t positions[] = {5, 1};
        run.Run(sentence, positions);
        QCOMPARE(run.Scores(1).size(), std::size_t(model.ReadingCount()));
        // Scores answers for any position from the lowest asked to the highest asked, so position
        // 3 works and 0 and 6 throw.
        QCOMPARE(run.Scores(3).size(), std::size_t(model.ReadingCount())); // between the positions
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, run.Scores(0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, run.Scores(6));
        // ReadingCount is one past the last reading index, so Best must refuse it rather than
        // index past the scores.
        const int candidates[] = {model.ReadingCount()};
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, run.Best(1, candidates));
        // A position equal to the sentence length lies past its last character and must be
        // refused.
        const std::size_t beyond = sentence.size();
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, run.Run(sentence, {&beyond, 1}));
        // A run with no positions leaves nothing to answer, so the scores from the earlier run no
        // longer serve position 1.
        run.Run(sentence, {});
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, run.Scores(1));
    }

    void damagedFilesSayWhatIsWrong_data() {
        // What offset counts from: "file", "table", "readings", "choosing" or "choices" (the last two: the
        // table of the characters the word mode asks about, and their readings).
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes"); // written at offset
        QTest::addColumn<int>("size");         // the file cut to this many bytes (-1: the whole; -2: 64 more)
        QTest::addColumn<bool>("reseal");      // checksum made right again, for faults behind it
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "file" << 0 << QByteArray() << 0 << false
                               << "0 bytes, shorter than its header of 64";
        QTest::newRow("cut in its header")
            << "file" << 0 << QByteArray() << 40 << false << "shorter than its header";
        // Cutting to 1000000 bytes keeps the header but not all that the header promises.
        QTest::newRow("cut in its weights") << "file" << 0 << QByteArray() << 1000000 << false
                                            << "bytes where its header makes " + QString::number(shipped.size()) +
                                                   ": the file is truncated";
        QTest::newRow("bytes after its end")
            << "file" << 0 << QByteArray() << -2 << false << "bytes after its end";
        QTest::newRow("foreign: a PNG")
            << "file" << 0 << QByteArray("\x89PNG\r\n\x1a\n") << -1 << false
            << "not a context model: the file does not begin with its magic number";
        QTest::newRow("another version")
            << "file" << 8 << Raw<std::uint32_t>(3) << -1 << false << "format is version 3, this program reads version 2";
        QTest::newRow("another hidden size")
            << "file" << 20 << Raw<std::uint32_t>(16) << -1 << false << "the sizes 64, 16, 32 (embedding, hidden, layer)";
        // Raising the readings count at byte 28 makes the header expect the shipped size plus 128
        // bytes.
        QTest::newRow("more readings than it holds")
            << "file" << 28 << Raw<std::uint32_t>(877) << -1 << false
            << "bytes where its header makes " + QString::number(shipped.size() + 128) + ": the file is truncated";
        QTest::newRow("no characters")
            << "file" << 12 << Raw<std::uint32_t>(0) << -1 << false << "sizes are out of range: 0 characters";
        QTest::newRow("end token beyond the vocabulary")
            << "file" << 44 << Raw<std::uint32_t>(5398) << -1 << false
            << "unknown, start or end character is beyond its 5398";
        QTest::newRow("a damaged weight") << "file" << 3000000 << QByteArray("\x7f\x7f\x7f\x7f") << -1
                                          << false << "damaged: its checksum does not match";
        // Table entries are 8 bytes long (see how `readings` is found). Offset 8 is entry 1's
        // first field, and writing 0 there breaks the order.
        QTest::newRow("table out of order")
            << "table" << 8 << Raw<std::uint32_t>(0) << -1 << true << "character table is not in order at entry 1";
        // Offset 4 is the id field of entry 0.
        QTest::newRow("an id beyond the vocabulary")
            << "table" << 4 << Raw<std::uint32_t>(5398) << -1 << true
            << "gives entry 0 the id 5398, beyond its 5398 characters";
        // Readings are 8-byte entries, so offset 8 starts reading 1. "zhuangg5" fills all 8 bytes
        // of reading 0, leaving it no end.
        QTest::newRow("a reading that is no pinyin")
            << "readings" << 8 << QByteArray("Hang2") << -1 << true << "reading 1 is no numbered pinyin";
        QTest::newRow("a reading without its end")
            << "readings" << 0 << QByteArray("zhuangg5") << -1 << true << "reading 0 is no numbered pinyin";
        QTest::newRow("choices out of order")
            << "choosing" << 8 << Raw<std::uint32_t>(0) << -1 << true << "table of choices is not in order at entry 1";
        QTest::newRow("one choice for a character")
            << "choosing" << 12 << Raw<std::uint32_t>(1) << -1 << true << "table of choices is not in order at entry 1";
        // The choosing table has one entry more than the count at byte 56. This offset, taken from
        // the shipped header, lands in that extra entry after the last counted one.
        QTest::newRow("choices without their end")
            << "choosing" << 4 + 8 * qsizetype(At<std::uint32_t>(shipped, 56)) << Raw<std::uint32_t>(7) << -1 << true
            << "table of choices is not in order at entry " + QString::number(At<std::uint32_t>(shipped, 56));
        QTest::newRow("a choice beyond the readings")
            << "choices" << 0 << QByteArray("\x6c\x03", 2) << -1 << true << "choice 0 is beyond its 876 readings";
        QTest::newRow("more choices than it holds")
            << "file" << 60 << Raw<std::uint32_t>(1u << 21) << -1 << false << "sizes are out of range";
    }
    void damagedFilesSayWhatIsWrong() {
        QFETCH(QString, where);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(int, size);
        QFETCH(bool, reseal);
        QFETCH(QString, message);
        QByteArray content = shipped;
        // Rounds a byte count up to a multiple of 64, so 100 gives 128 and 64 stays 64.
        const auto padded = [](qsizetype bytes) { return (bytes + 63) / 64 * 64; };
        // The readings follow the 64-byte header and the character table. That table holds the
        // count at byte 32 times 8 bytes, padded.
        const qsizetype readings = 64 + padded(qsizetype(At<std::uint32_t>(content, 32)) * 8);
        // The choices lie at the end of the file: the count at byte 60 times 2 bytes, padded,
        // counted back from the file size.
        const qsizetype choices = content.size() - padded(qsizetype(At<std::uint32_t>(content, 60)) * 2);
        // The choosing table comes just before the choices and holds one entry more than the count
        // at byte 56, at 8 bytes each. For example, a count of 10 gives 88 bytes, padded to 128.
        const qsizetype choosing = choices - padded((qsizetype(At<std::uint32_t>(content, 56)) + 1) * 8);
        // "table" starts right after the header at 64. "file" and any other name count from byte
        // 0.
        const qsizetype at = offset + (where == "table"      ? 64
                                       : where == "readings" ? readings
                                       : where == "choosing" ? choosing
                                       : where == "choices"  ? choices
                                                             : 0);
        // The write is in place, as in the compiled-file test, so the file's length only changes
        // through `size`.
        content.replace(at, bytes.size(), bytes);
        if (size >= 0)
            content.truncate(size);
        else if (size == -2)
            content.append(64, '\0');
        if (reseal)
            Reseal(content, 48);
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/g2pm.bin");
        WriteFile(path, content);
        try {
            // Constructing the model reads and checks the whole file, and it must throw
            // TContextModelError for every row.
            const TContextModel model(path.toStdString());
            QFAIL("no error");
        } catch (const TContextModelError& error) {
            const QString what = QString::fromUtf8(error.what());
            // The message must name the file first and then hold the row's text about the fault.
            QVERIFY2(what.startsWith(path + ": ") && what.contains(message), qPrintable(what));
        }
    }

    void aMissingFileSaysSo() {
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/none.bin";
        try {
            const TContextModel model(path);
            QFAIL("no error");
        } catch (const TContextModelError& error) {
            // A missing file must give the path followed by "cannot read the context model: "; the
            // reason after that is not checked.
            QVERIFY2(std::string(error.what()).starts_with(path + ": cannot read the context model: "),
                     error.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestContextModel)
#include "tst_contextmodel.moc"
