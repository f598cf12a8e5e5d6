// The forms people teach with: zhuyin, first letters, the tone changes of 一 and 不, and the user's own
// word list, on the shipped dictionary and word table.
#include "Gbk.h"

#include "text/BlockConverter.h"
#include "text/CodePage.h"
#include "text/ContextModel.h"
#include "text/Style.h"
#include "text/UserWords.h"
#include "text/WordConverter.h"
#include "text/WordDictionary.h"
#include "text/Zhuyin.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

namespace {

const TDictionary& Characters() {
    static const TDictionary dictionary = TDictionary::FromText(TDictionary::BuiltInText());
    return dictionary;
}

const TWordDictionary& Words() {
    static const TWordDictionary words = TWordDictionary::FromFile(Characters(), TWordDictionary::DefaultPath());
    return words;
}

/// text converted in UTF-8 and in code page 936, which must agree; the UTF-8 result.
QString Convert(const TWordDictionary& words, const QString& text, const TStyle& style, bool sandhi,
                const TUserWords* user = nullptr, bool rules = true) {
    QString results[2];
    for (const TTextForm form : {TTextForm::Utf8, TTextForm::Ansi}) {
        TWordConverter converter(words, style, form, rules);
        converter.SetSandhi(sandhi);
        converter.SetUserWords(user);
        results[form == TTextForm::Ansi] =
            form == TTextForm::Utf8 ? QString::fromStdString(converter.Convert(text.toStdString()))
                                    : CodePage::Widen(converter.Convert(CodePage::Narrow(text)));
    }
    if (results[0] != results[1])
        qWarning("UTF-8 and code page 936 differ: %s / %s", qPrintable(results[0]), qPrintable(results[1]));
    return results[0] == results[1] ? results[0] : QStringLiteral("(the encodings differ)");
}

/// A text in memory, read in blocks.
class TMemorySource : public ITextSource {
public:
    explicit TMemorySource(std::string text) : text(std::move(text)) {}
    const std::string& Name() const override { return name; }
    std::size_t Read(TByteBuffer& buffer, std::size_t count) override {
        const std::size_t n = std::min(count, text.size() - at);
        if (n == 0)
            return 0;
        const std::size_t used = buffer.Size();
        buffer.Resize(used + n);
        std::memcpy(buffer.Data() + used, text.data() + at, n);
        at += n;
        return n;
    }
    void Rewind() override { at = 0; }

private:
    std::string text;
    std::string name = "memory";
    std::size_t at = 0;
};

struct TMemorySink : ITextSink {
    void Write(const char* data, std::size_t count) override { text.append(data, count); }
    std::string text;
};

} // namespace

class TestForms : public QObject {
    Q_OBJECT

private slots:
    void zhuyin_data() {
        QTest::addColumn<QString>("pinyin");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QString>("numbers");
        QTest::newRow("third tone") << "hǎo" << "ㄏㄠˇ" << "ㄏㄠ3";
        QTest::newRow("first tone unmarked") << "zhōng" << "ㄓㄨㄥ" << "ㄓㄨㄥ1";
        QTest::newRow("second") << "guó" << "ㄍㄨㄛˊ" << "ㄍㄨㄛ2";
        QTest::newRow("fourth") << "lǜ" << "ㄌㄩˋ" << "ㄌㄩ4";
        QTest::newRow("neutral before") << "de" << "˙ㄉㄜ" << "ㄉㄜ";
        QTest::newRow("zhi alone") << "zhī" << "ㄓ" << "ㄓ1";
        QTest::newRow("si alone") << "sì" << "ㄙˋ" << "ㄙ4";
        QTest::newRow("y as i") << "yīng" << "ㄧㄥ" << "ㄧㄥ1";
        QTest::newRow("you") << "yǒu" << "ㄧㄡˇ" << "ㄧㄡ3";
        QTest::newRow("yu as ü") << "yuè" << "ㄩㄝˋ" << "ㄩㄝ4";
        QTest::newRow("yong") << "yòng" << "ㄩㄥˋ" << "ㄩㄥ4";
        QTest::newRow("w as u") << "wěn" << "ㄨㄣˇ" << "ㄨㄣ3";
        QTest::newRow("weng") << "wēng" << "ㄨㄥ" << "ㄨㄥ1";
        QTest::newRow("u after j is ü") << "jué" << "ㄐㄩㄝˊ" << "ㄐㄩㄝ2";
        QTest::newRow("xun") << "xùn" << "ㄒㄩㄣˋ" << "ㄒㄩㄣ4";
        QTest::newRow("jiong") << "jiǒng" << "ㄐㄩㄥˇ" << "ㄐㄩㄥ3";
        QTest::newRow("iu is iou") << "liù" << "ㄌㄧㄡˋ" << "ㄌㄧㄡ4";
        QTest::newRow("ui is uei") << "guì" << "ㄍㄨㄟˋ" << "ㄍㄨㄟ4";
        QTest::newRow("un is uen") << "lùn" << "ㄌㄨㄣˋ" << "ㄌㄨㄣ4";
        QTest::newRow("lue is lüe") << "lüè" << "ㄌㄩㄝˋ" << "ㄌㄩㄝ4";
        QTest::newRow("ie") << "xiè" << "ㄒㄧㄝˋ" << "ㄒㄧㄝ4";
        QTest::newRow("er") << "ér" << "ㄦˊ" << "ㄦ2";
        QTest::newRow("bo") << "bō" << "ㄅㄛ" << "ㄅㄛ1";
        QTest::newRow("ong") << "hóng" << "ㄏㄨㄥˊ" << "ㄏㄨㄥ2";
        QTest::newRow("m") << "m" << "˙ㄇ" << "ㄇ";
    }
    void zhuyin() {
        QFETCH(QString, pinyin);
        QFETCH(QString, marks);
        QFETCH(QString, numbers);
        // lüè is written luè in the tables.
        const AnsiString reading = CodePage::Narrow(pinyin == QStringLiteral("lüè") ? QStringLiteral("luè") : pinyin);
        QCOMPARE(CodePage::Widen(Zhuyin::FromPinyin(reading, TTones::Marks).value_or("?")), marks);
        QCOMPARE(CodePage::Widen(Zhuyin::FromPinyin(reading, TTones::Numbers).value_or("?")), numbers);
    }

    void zhuyinForEverySyllable() {
        // Every reading of the dictionary list and every syllable of the word table has its zhuyin.
        QStringList missing;
        for (const TEntry& entry : Characters().Entries())
            if (!entry.key.empty() && !Zhuyin::FromPinyin(entry.reading, TTones::Marks))
                missing << CodePage::Widen(entry.reading);
        for (std::size_t s = 0; s < Words().SyllableCount(); ++s)
            if (!Zhuyin::FromPinyin(Words().Syllable(TWordDictionary::TSyllableId(s)), TTones::Marks))
                missing << CodePage::Widen(Words().Syllable(TWordDictionary::TSyllableId(s)));
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    }

    void zhuyinInEveryLayout() {
        const TStyle annotated{TLayout::Annotated, TTones::Marks, TScript::Zhuyin};
        QCOMPARE(Convert(Words(), QStringLiteral("你好，东西"), annotated, false),
                 QStringLiteral(" 你(ㄋㄧˇ)  好(ㄏㄠˇ) ， 东(ㄉㄨㄥ)  西(˙ㄒㄧ) "));
        QCOMPARE(Convert(Words(), QStringLiteral("好"), {TLayout::Ruby, TTones::Marks, TScript::Zhuyin}, false),
                 QStringLiteral("<ruby>好<rt>ㄏㄠˇ</rt></ruby>"));
        QCOMPARE(Convert(Words(), QStringLiteral("好"), {TLayout::Plain, TTones::None, TScript::Zhuyin}, false),
                 QStringLiteral("ㄏㄠ"));
    }

    void firstLetters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("letters");
        QTest::newRow("words and Latin letters") << "中国人abc" << "zgrabc";
        QTest::newRow("punctuation, digits and line ends stay") << "中国，1 人民。\r\n绿" << "zg，1 rm。\r\nl";
        QTest::newRow("a vowel first") << "爱恶" << "ae";
        QTest::newRow("characters the dictionary lacks") << "😀好" << "😀h";
    }
    void firstLetters() {
        QFETCH(QString, text);
        QFETCH(QString, letters);
        QCOMPARE(Convert(Words(), text, {TLayout::Letters, TTones::Marks, TScript::Pinyin}, false), letters);
        // A character at a time too (no words): the same letters where no word changes a reading.
        const TWordDictionary alone = TWordDictionary::CharactersOnly(Characters());
        QCOMPARE(Convert(alone, text, {TLayout::Letters, TTones::Marks, TScript::Pinyin}, false, nullptr, false),
                 letters);
    }

    void toneChangesOfYiAndBu_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");      // with words, plain, tones as numbers
        QTest::addColumn<QString>("characters"); // a character at a time
        QTest::newRow("一 before a fourth tone") << "一个" << "yi2ge4" << "yi2ge4";
        // The word's neutral tone counts with the character's own tone (个 gè).
        QTest::newRow("一 before a neutral tone") << "一个半" << "yi2geban4" << "yi2ge4ban4";
        QTest::newRow("一 before a first tone") << "一天" << "yi4tian1" << "yi4tian1";
        QTest::newRow("一 before a second tone") << "一年" << "yi4nian2" << "yi4nian2";
        QTest::newRow("一 before a third tone") << "一百" << "yi4bai3" << "yi4bai3";
        QTest::newRow("一 alone") << "一" << "yi1" << "yi1";
        QTest::newRow("一 at the end") << "统一。" << "tong3yi1。" << "tong3yi1。";
        QTest::newRow("一 ending a word before another") << "统一战线" << "tong3yi1zhan4xian4" << "tong3yi2zhan4xian4";
        QTest::newRow("ordinal") << "第一次" << "di4yi1ci4" << "di4yi1ci4";
        QTest::newRow("after a numeral") << "十一月" << "shi2yi1yue4" << "shi2yi1yue4";
        QTest::newRow("counting digits") << "一九九八" << "yi1jiu3jiu3ba1" << "yi1jiu3jiu3ba1";
        QTest::newRow("不 before a fourth tone") << "不对" << "bu2dui4" << "bu2dui4";
        QTest::newRow("不 before other tones") << "不好不行" << "bu4hao3bu4xing2" << "bu4hao3bu4xing2";
        QTest::newRow("不 at the end") << "要不" << "yao4bu4" << "yao4bu4";
        QTest::newRow("不 inside a word keeps its reading") << "差不多" << "cha4buduo1" << "cha4bu4duo1";
    }
    void toneChangesOfYiAndBu() {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QFETCH(QString, characters);
        const TStyle numbers{TLayout::Plain, TTones::Numbers, TScript::Pinyin};
        QCOMPARE(Convert(Words(), text, numbers, true), words);
        const TWordDictionary alone = TWordDictionary::CharactersOnly(Characters());
        QCOMPARE(Convert(alone, text, numbers, true, nullptr, false), characters);
        // In tone marks the same.
        QCOMPARE(Convert(alone, QStringLiteral("一个不对"), {TLayout::Spaced, TTones::Marks, TScript::Pinyin}, true, nullptr, false),
                 QStringLiteral(" yí  gè  bú  duì "));
    }

    void toneChangesInOnePassAsInTheWordConverter() {
        // A character at a time, the one pass stops at 一 and 不 and decides as the word mode's converter
        // does without words: the same bytes in every style, both encodings and any cut of blocks.
        const QStringList pool{"一", "不", "第", "十", "九", "个", "天", "好", "的", "对", "年", "a", "\n", "，", "😀"};
        std::mt19937 random(7);
        const TWordDictionary alone = TWordDictionary::CharactersOnly(Characters());
        for (int layout = 0; layout < 5; ++layout)
            for (const TEncoding encoding : {TEncoding::Utf8, TEncoding::Gb18030}) {
                const TStyle style{TLayout(layout), layout == 2 ? TTones::Numbers : TTones::Marks, TScript::Pinyin};
                const bool utf8 = encoding == TEncoding::Utf8;
                TWordConverter model(alone, style, utf8 ? TTextForm::Utf8 : TTextForm::Ansi, false);
                model.SetSandhi(true);
                std::vector<std::unique_ptr<TBlockConverter>> converters;
                for (const std::size_t block : {1, 2, 5, 4096}) {
                    converters.push_back(
                        std::make_unique<TBlockConverter>(Characters(), style, encoding, block, nullptr, false, true));
                }
                for (int round = 0; round < 12; ++round) {
                    QString text;
                    for (int k = 0, n = int(random() % 40); k < n; ++k)
                        text += pool[int(random() % pool.size())];
                    const std::string bytes = utf8 ? text.toStdString() : CodePage::Narrow(text);
                    bool afterCr = false;
                    const std::string expected =
                        model.Convert(TLayout(layout) == TLayout::Ruby ? EscapeHtml(bytes, afterCr) : bytes);
                    for (const auto& converter : converters) {
                        TMemorySource in(bytes);
                        TMemorySink out;
                        converter->Convert(in, out);
                        QVERIFY2(out.text == expected, qPrintable(text));
                    }
                }
            }
    }

    void workersConvertAsOne() {
        // With several workers, whole lines convert at the same time, each on a converter of its own:
        // the bytes are one converter's, with every option on, in every layout and both encodings, with
        // blocks that cut lines and characters and lines longer than a block.
        const QStringList pool{"为", "还", "行", "长", "得", "着", "了", "翟", "先", "生", "一", "不", "个", "银",
                               "地", "好", "a", "<", "&", "，", "😀", "\n", "\r\n", "\n"};
        std::mt19937 random(11);
        QString text;
        for (int k = 0; k < 4000; ++k)
            text += pool[int(random() % (k % 1000 < 200 ? pool.size() - 3 : pool.size()))];
        const TContextModel model(MORVANE_CONTEXT_MODEL);
        const TUserWords user(Words(), "行长\txíng zhang3\n", "mine.txt");
        for (int layout = 0; layout < 5; ++layout)
            for (const TEncoding encoding : {TEncoding::Utf8, TEncoding::Gb18030}) {
                const TStyle style{TLayout(layout), TTones::Marks, TScript::Pinyin};
                const std::string bytes = encoding == TEncoding::Utf8 ? text.toStdString() : CodePage::Narrow(text);
                std::string first;
                for (const std::size_t block : {std::size_t(64), std::size_t(1000), std::size_t(1) << 20})
                    for (const std::size_t workers : {1, 3}) {
                        TBlockConverter converter(Characters(), style, encoding, block, &Words(), true, true);
                        converter.SetWorkers(workers);
                        converter.Words()->SetSandhi(true);
                        converter.Words()->SetUserWords(&user);
                        converter.Words()->SetContextModel(&model);
                        TMemorySource in(bytes);
                        TMemorySink out;
                        converter.Convert(in, out);
                        if (first.empty())
                            first = out.text;
                        QVERIFY2(out.text == first, qPrintable(QString("layout %1, block %2, %3 workers")
                                                                   .arg(layout).arg(block).arg(workers)));
                    }
            }
    }

    void userWordsWin() {
        const TUserWords user(Words(), "# names\n行长\txíng zhang3\n翟\tzhai2\n大夫\tDA4 FU1\n\n", "mine.txt");
        const TStyle plain{TLayout::Spaced, TTones::Marks, TScript::Pinyin};
        // A word of the list is a word wherever it stands, even across the table's words; a character of
        // the list reads so alone, not inside a word of the table.
        QCOMPARE(Convert(Words(), QStringLiteral("银行长翟大夫"), plain, false, &user),
                 QStringLiteral(" yín  xíng  zhǎng  zhái  dà  fū "));
        QCOMPARE(Convert(Words(), QStringLiteral("银行长翟大夫"), plain, false),
                 QStringLiteral(" yín  háng  cháng  dí  dà  fū "));
        QCOMPARE(Convert(Words(), QStringLiteral("翟让"), plain, false, &user), QStringLiteral(" zhái  ràng "));
        // Long runs in parts read as the whole with the list too.
        const QString run = QStringLiteral("银行长翟大夫一个").repeated(50);
        TWordConverter parts(Words(), plain, TTextForm::Utf8);
        parts.SetUserWords(&user);
        parts.SetLongRun(7, 1000);
        QCOMPARE(QString::fromStdString(parts.Convert(run.toStdString())), Convert(Words(), run, plain, false, &user));
    }

    void badUserWordLists_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("no tab") << QByteArray("行长 háng zhǎng\n") << "mine.txt: line 1: not a word list line";
        QTest::newRow("not pinyin") << QByteArray("# x\n行长\tháng zhangg3\n") << "mine.txt: line 2: 'zhangg3' is no pinyin";
        QTest::newRow("a tone number too large") << QByteArray("翟\tzhai7\n") << "line 1: 'zhai7' is no pinyin";
        QTest::newRow("too few syllables") << QByteArray("行长\tháng\n") << "line 1: the word has 2 characters but 1";
        QTest::newRow("too many syllables") << QByteArray("翟\tzhai2 di2\n") << "line 1: the word has 1 characters but 2";
        QTest::newRow("a character the list lacks") << QByteArray("😀\tha\n") << "line 1: the character '😀' is not in";
        QTest::newRow("not UTF-8") << QByteArray("\xD4\xD4\tzhai2\n") << "line 1: not UTF-8";
    }
    void badUserWordLists() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        try {
            TUserWords(Words(), std::string_view(content.constData(), std::size_t(content.size())), "mine.txt");
            QFAIL("no error");
        } catch (const TWordTableError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestForms)
#include "tst_forms.moc"
