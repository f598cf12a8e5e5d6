// The word table and the conversion that reads characters from their words, on a small table whose
// every choice is known.
#include "Gbk.h"
#include "TestFiles.h"
#include "WordsOracle.h"

#include "text/CodePage.h"
#include "text/ContextModel.h"
#include "text/OnePass.h"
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

/// The conversion of bytes fed piece by piece, each piece what the converter left of the last one and
/// size more bytes; all of it is read at the end.
std::string InPieces(TWordConverter& converter, const std::string& bytes, std::size_t size) {
    std::string out;
    std::string pending;
    for (std::size_t i = 0; i < bytes.size(); i += size) {
        pending.append(bytes, i, size);
        pending.erase(0, converter.Convert(pending, i + size >= bytes.size(), out));
    }
    return pending.empty() ? out : out + "<left: " + pending + ">";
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
            QCOMPARE(InPieces(converter, bytes, 1), whole);
        }
    }

    void longRunsReadAsAWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("longRun"); // bytes
        // 银行 and 行长 overlap, so no place inside 银行长 is free; the context rules look across a cut.
        QTest::newRow("words end to end, cut every few characters") << QStringLiteral("银行行长慢慢地走").repeated(40) << 6;
        QTest::newRow("overlapping words between the free places") << QStringLiteral("银行长大夫绿地").repeated(40) << 5;
        QTest::newRow("a cut where a rule looks back at the piece before") << QStringLiteral("慢慢地长得").repeated(50) << 4;
        QTest::newRow("runs shorter than the bound") << QStringLiteral("银行，行走。").repeated(30) << 64;
        // Every place free: a part still ends two characters before the last free place, never cut
        // anyway (which would read 长 before 得 alone as cháng).
        QTest::newRow("no word in the run") << QStringLiteral("走长得").repeated(60) << -4;
    }
    void longRunsReadAsAWhole() {
        // A long run is converted in parts, each ending at a place that no word spans: the result is the
        // whole run's, in both encodings and however the text comes in, the context model's too.
        QFETCH(QString, text);
        QFETCH(int, longRun);
        TDictionary list = TDictionary(std::vector<AnsiString>{Gbk("银yín"), Gbk("行xíng"), Gbk("长cháng"), Gbk("大dà"),
                                                               Gbk("夫fū"), Gbk("地dì"), Gbk("走zǒu"), Gbk("慢màn"),
                                                               Gbk("绿lǜ"), Gbk("得dé")});
        // A negative bound: parts of that many bytes, with a cut anyway after twice as many, and no
        // word 长得 in the table.
        const TWordDictionary words(list, std::string(kTable) + (longRun > 0 ? "长得\t9\tzhǎng de\n" : ""), "words.txt");
        const std::size_t bound = std::size_t(longRun > 0 ? longRun : -longRun);
        const TContextModel model(MORVANE_CONTEXT_MODEL); // it is asked about 夫 and 地
        const std::size_t cutAnyway = longRun > 0 ? 1000 : 2;
        for (const TTextForm form : {TTextForm::Ansi, TTextForm::Utf8}) {
            const std::string bytes = form == TTextForm::Ansi ? CodePage::Narrow(text) : text.toStdString();
            TWordConverter whole(words, TStyle{TLayout::Annotated, TTones::Marks}, form);
            whole.SetContextModel(&model);
            const std::string expected = whole.Convert(bytes);
            TWordConverter parts(words, TStyle{TLayout::Annotated, TTones::Marks}, form);
            parts.SetContextModel(&model);
            parts.SetLongRun(bound, cutAnyway);
            QCOMPARE(parts.Convert(bytes), expected);
            QCOMPARE(InPieces(parts, bytes, 3), expected);
        }
    }

    void contextModelReadsWhatNothingElseDecides_data() {
        QTest::addColumn<QString>("list");    // 翟's line of the dictionary list
        QTest::addColumn<QString>("table");   // lines added to the word table
        QTest::addColumn<QString>("user");    // the user's list
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        // 翟 is dí alone in the list, zhái as a surname: the model reads it from the characters around.
        QTest::newRow("the model reads a character alone") << "翟dí" << "" << "" << "翟先生，你好" << "zháixiān生，你好";
        QTest::newRow("a word in a full tone decides") << "翟dí" << "翟先\t9\tdí xiān\n" << "" << "翟先生" << "díxiān生";
        QTest::newRow("a word in the neutral tone does not") << "翟dí" << "翟先\t9\tdi xiān\n" << "" << "翟先生" << "zháixiān生";
        QTest::newRow("the user's list decides") << "翟dí" << "" << "翟\tdí\n" << "翟先生" << "díxiān生";
        QTest::newRow("a list in another spelling keeps its reading") << "翟di2" << "" << "" << "翟先生" << "di2xiān生";
    }
    void contextModelReadsWhatNothingElseDecides() {
        QFETCH(QString, list);
        QFETCH(QString, table);
        QFETCH(QString, user);
        QFETCH(QString, text);
        QFETCH(QString, plain);
        const TDictionary characters(std::vector<AnsiString>{Gbk(list.toUtf8().constData()), Gbk("先xiān")});
        const TWordDictionary words(characters, "先先\t1\txiān xiān\n" + table.toStdString(), "words.txt");
        const TUserWords userWords(words, user.toStdString(), "user.txt");
        const TContextModel model(MORVANE_CONTEXT_MODEL);
        TWordConverter converter(words, TStyle{TLayout::Plain, TTones::Marks}, TTextForm::Ansi);
        converter.SetUserWords(&userWords);
        converter.SetContextModel(&model);
        QCOMPARE(CodePage::Widen(converter.Convert(CodePage::Narrow(text))), plain);
    }

    void contextModelSeesTheSameTextInPieces() {
        // The model reads a run with a few characters on either side, not across a line end: fed a byte
        // at a time, or in parts of a long run, the result is that of the whole text.
        const TDictionary characters(std::vector<AnsiString>{Gbk("翟dí"), Gbk("为wèi"), Gbk("先xiān"), Gbk("成chéng")});
        const TWordDictionary words(characters, "先成\t5\txiān chéng\n", "words.txt");
        const TContextModel model(MORVANE_CONTEXT_MODEL);
        const QString text = QStringLiteral("翟先生说：成为翟为，\n翟为先成为翟\r\n为翟a为") + QStringLiteral("翟为先成").repeated(30);
        for (const TTextForm form : {TTextForm::Ansi, TTextForm::Utf8}) {
            const std::string bytes = form == TTextForm::Ansi ? CodePage::Narrow(text) : text.toStdString();
            TWordConverter converter(words, TStyle{TLayout::Annotated, TTones::Marks}, form);
            converter.SetContextModel(&model);
            const std::string whole = converter.Convert(bytes);
            TWordConverter none(words, TStyle{TLayout::Annotated, TTones::Marks}, form);
            QVERIFY(whole != none.Convert(bytes)); // the model changed readings
            QCOMPARE(InPieces(converter, bytes, 1), whole);
        }
    }

    void keysOfAnyLengthInUtf8() {
        // Keys below U+0800 are two bytes in UTF-8: the word mode reads them as the character mode does.
        TDictionary list(std::vector<AnsiString>{Gbk("银yín"), Gbk("行xíng"), Gbk("·dian"), Gbk("αalpha")});
        const TWordDictionary words(list, "银行\t100\tyín háng\n", "words.txt");
        for (const TTextForm form : {TTextForm::Ansi, TTextForm::Utf8}) {
            TWordConverter converter(words, TStyle{TLayout::Plain, TTones::Marks}, form);
            const QString text = QStringLiteral("a·b银行α行");
            const std::string bytes = form == TTextForm::Ansi ? CodePage::Narrow(text) : text.toStdString();
            const std::string out = converter.Convert(bytes);
            QCOMPARE(form == TTextForm::Ansi ? CodePage::Widen(out) : QString::fromStdString(out),
                     QStringLiteral("adianbyínhángalphaxíng"));
        }
    }

    void everyKeyAsTheCharacterModeReadsIt() {
        // A dictionary of every double-byte key that comes back from Unicode unchanged (· and α among
        // them, two bytes in UTF-8), each read "ā": outside words, the word mode gives the one pass's
        // conversion, in both encodings and every layout.
        std::vector<AnsiString> lines;
        AnsiString text;
        for (unsigned first = 0x81; first <= 0xFE; ++first)
            for (unsigned second = 0x40; second <= 0xFE; ++second) {
                const AnsiString key{char(first), char(second)};
                const QString wide = CodePage::Widen(key);
                // (Not the pinyin letters of row A8, which the readings hold.)
                if (second == 0x7F || first == 0xA8 || wide.size() != 1 || CodePage::Narrow(wide) != key)
                    continue;
                lines.push_back(key + Gbk("ā"));
                text += key + (lines.size() % 7 == 0 ? "x" : "");
            }
        const TDictionary list(std::move(lines));
        const TWordDictionary words(list, "# a table of one word\n银行\t100\tyín háng\n", "words.txt");
        for (const TLayout layout : {TLayout::Plain, TLayout::Spaced, TLayout::Annotated, TLayout::Ruby})
            for (const TTextForm form : {TTextForm::Ansi, TTextForm::Utf8}) {
                const std::string bytes = form == TTextForm::Ansi ? text : CodePage::Widen(text).toStdString();
                TWordConverter converter(words, TStyle{layout, TTones::Marks}, form, false);
                const TOnePass pass(list, TStyle{layout, TTones::Marks}, form);
                QVERIFY2(pass.Qualifies(), pass.WhyNot().c_str());
                QVERIFY(converter.Convert(bytes) == pass.Convert(bytes));
            }
    }

    void matchPrefixFindsTheWordsAtAPlace() {
        const TWordDictionary words(characters, kTable, "words.txt");
        std::vector<TMatch> matches;
        const AnsiString text = Gbk("行长银行");
        MatchPrefix(words, text, 0, matches);
        QCOMPARE(matches.size(), std::size_t(2));
        QCOMPARE(matches[0].length, std::size_t(2));
        QCOMPARE(matches[0].reading, std::string(Gbk("xíng")));
        QCOMPARE(matches[1].length, std::size_t(4));
        QCOMPARE(matches[1].reading, std::string(Gbk("háng zhǎng")));
        matches.clear();
        MatchPrefix(words, text, 4, matches); // 银 has no entry of its own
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
        QTest::newRow("a count too long") << QByteArray("银行\t12345678901234567890123\tyín háng\n")
                                          << "line 1: the count is not a number from 1 to 4294967295";
        for (const char* syllable : {"xyz", "zhuangg", "hng", "lǖü"})
            QTest::newRow(syllable) << QByteArray("银行\t3\tyín ") + syllable + "\n" << "line 1: '";
        QTest::newRow("two tone marks") << QByteArray("银行\t3\tyín hǎóng\n") << "line 1: the syllable 'hǎóng' has two";
        QTest::newRow("a mark after the syllable") << QByteArray("银行\t3\tyín hángǎ\n") << "has two tone marks";
        QTest::newRow("the mark on the wrong vowel")
            << QByteArray("银行\t3\tyín haó\n") << "line 1: the tone mark of 'haó' is not on the vowel";
        QTest::newRow("the mark on the first of two vowels") << QByteArray("银行\t3\tyín huí\n银\t1\tyín\n"
                                                                           "行\t1\thuǐ\n长\t1\tlíu\n")
                                                               << "line 4: the tone mark of 'líu'";
        QTest::newRow("a space at the end") << QByteArray("银行\t3\tyín háng \n") << "line 1: the reading has an empty";
        QTest::newRow("CR LF") << QByteArray("# x\r\n银行\t3\tyín háng\r\n") << "line 1: the line ends with CR LF";
        QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF银行\t3\tyín háng\n") << "byte-order mark";
        QTest::newRow("a word too long") << QByteArray("银行\t3\tyín háng\n") + QStringLiteral("行").repeated(33).toUtf8() + "\t1\t\n"
                                         << "line 2: the word has more than 32 characters";
        QTest::newRow("too large") << QByteArray("sparse") << "larger than 64 MiB, too large for a word table";
    }
    void tablesThatCannotBeReadSayWhere() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/words.txt");
        if (content == "sparse") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 31));
        } else if (!content.isEmpty()) {
            WriteFile(path, content);
        }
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
