// The word table and the conversion that reads characters from their words, on a small table whose
// every choice is known.
#include "Gbk.h"
#include "TestFiles.h"

#include "text/CodePage.h"
#include "text/WordConverter.h"
#include "text/WordDictionary.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const char* const kTable = "# a word table\n"
                           "银行\t100\tyín háng\n"
                           "行\t50\txíng\n"
                           "行长\t20\tháng zhǎng\n"
                           "长\t30\t\n"
                           "大夫\t10\tdài fu\n"
                           "地\t80\tde\n"
                           "慢慢\t40\tmàn màn\n"
                           "绿地\t5\t\n"
                           "银行\t999\tyín xíng\n";

TDictionary Characters() {
    std::vector<AnsiString> lines;
    for (const char* line : {"银yín", "行xíng", "长cháng", "大dà", "夫fū", "地dì", "走zǒu", "慢màn", "绿lǜ"})
        lines.push_back(Gbk(line));
    return TDictionary(std::move(lines));
}

QString Convert(const TWordDictionary& words, const QString& text, TLayout layout) {
    TWordConverter converter(words, TStyle{layout, TTones::Marks}, TTextForm::Ansi);
    return CodePage::Widen(converter.Convert(CodePage::Narrow(text)));
}

} // namespace

class TestWords : public QObject {
    Q_OBJECT

    TDictionary characters = Characters();

private slots:
    void readsCharactersFromTheirWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("a word, its first line in the table") << "银行" << "yínháng";
        QTest::newRow("two words that share no character") << "银行行长" << "yínhánghángzhǎng";
        QTest::newRow("a character alone, its own entry") << "行走" << "xíngzǒu";
        QTest::newRow("alone, the table's reading before the list's") << "慢慢地走" << "mànmàndezǒu";
        QTest::newRow("alone, an entry without a reading keeps the list's") << "长" << "cháng";
        QTest::newRow("a word without a reading: each character alone") << "绿地" << "lǜde";
        QTest::newRow("other text passes through, runs end at it") << "a银\r\n行，长😀" << "ayín\r\nxíng，cháng😀";
        QTest::newRow("a character without a word or entry") << "大走" << "dàzǒu";
        QTest::newRow("empty") << "" << "";
    }
    void readsCharactersFromTheirWords() {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        const TWordDictionary words(characters, kTable, "words.txt");
        QCOMPARE(Convert(words, text, TLayout::Plain), plain);
    }

    void stylesApplyToEachCharacter() {
        const TWordDictionary words(characters, kTable, "words.txt");
        QCOMPARE(Convert(words, "银行!", TLayout::Spaced), QStringLiteral(" yín  háng !"));
        QCOMPARE(Convert(words, "银行!", TLayout::Annotated), QStringLiteral(" 银(yín)  行(háng) !"));
        QCOMPARE(Convert(words, "银行", TLayout::Ruby),
                 QStringLiteral("<ruby>银<rt>yín</rt></ruby><ruby>行<rt>háng</rt></ruby>"));
        TWordConverter numbers(words, TStyle{TLayout::Spaced, TTones::Numbers}, TTextForm::Utf8);
        QCOMPARE(numbers.Convert("绿地大夫"), std::string(" lv4  de  dai4  fu "));
    }

    void piecesGiveTheWholeConversion() {
        // A run of characters that reaches the end of a piece waits for the next one; a character cut off
        // waits too. Fed a byte at a time, the result is that of the whole text.
        const TWordDictionary words(characters, kTable, "words.txt");
        for (const TTextForm form : {TTextForm::Ansi, TTextForm::Utf8}) {
            const QString text = QStringLiteral("x银行行长，慢慢地走 绿地\n大夫");
            const std::string bytes = form == TTextForm::Ansi ? CodePage::Narrow(text) : text.toStdString();
            TWordConverter converter(words, TStyle{TLayout::Annotated, TTones::Marks}, form);
            const std::string whole = converter.Convert(bytes);
            std::string out;
            std::string pending;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                pending.push_back(bytes[i]);
                pending.erase(0, converter.Convert(pending, i + 1 == bytes.size(), out));
            }
            QVERIFY(pending.empty());
            QCOMPARE(out, whole);
        }
    }

    void matchPrefixFindsTheWordsAtAPlace() {
        const TWordDictionary words(characters, kTable, "words.txt");
        std::vector<TMatch> matches;
        const AnsiString text = Gbk("行长银行");
        words.MatchPrefix(text, 0, matches);
        QCOMPARE(matches.size(), std::size_t(2));
        QCOMPARE(matches[0].length, std::size_t(2));
        QCOMPARE(matches[0].reading, std::string_view(Gbk("xíng")));
        QCOMPARE(matches[1].length, std::size_t(4));
        QCOMPARE(matches[1].reading, std::string_view(Gbk("háng zhǎng")));
        matches.clear();
        words.MatchPrefix(text, 4, matches); // 银 has no entry of its own
        QCOMPARE(matches.size(), std::size_t(1));
        QCOMPARE(matches[0].count, std::uint32_t(100));
    }

    void tablesThatCannotBeReadSayWhere_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "cannot read the word table";
        QTest::newRow("too few syllables") << QByteArray("# x\n银行\t3\tyín\n") << "line 2: the reading has 1 syllables";
        QTest::newRow("no count") << QByteArray("银行\tmany\tyín háng\n") << "line 1: the count is not a number";
        QTest::newRow("no tabs") << QByteArray("银行 yín háng\n") << "line 1: not a word table line";
        QTest::newRow("not pinyin") << QByteArray("银行\t3\tyín 行\n") << "line 1: the reading holds a character";
        QTest::newRow("not UTF-8") << QByteArray("\xD2\xF8\xD0\xD0\t3\tyin hang\n") << "not UTF-8";
        QTest::newRow("no word") << QByteArray("# only a comment\n") << "no word";
    }
    void tablesThatCannotBeReadSayWhere() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/words.txt");
        if (!content.isEmpty())
            WriteFile(path, content);
        try {
            TWordDictionary::FromFile(characters, path.toStdString());
            QFAIL("no error");
        } catch (const TWordTableError& error) {
            const QString what = QString::fromUtf8(error.what());
            QVERIFY2(what.startsWith(path) && what.contains(message), qPrintable(what));
        }
    }
};

QTEST_GUILESS_MAIN(TestWords)
#include "tst_words.moc"
