// The one pass of code page 936 text against the Convert walk, and the round trip through the window's
// code page that the batch converter's checks of its input rely on.
#include "FakeForm1.h"
#include "Gbk.h"

#include "text/OnePass.h"
#include "text/TextCodec.h"

#include <QTest>

#include <memory>
#include <random>

Q_DECLARE_METATYPE(std::vector<AnsiString>)

namespace {

/// The dictionary list the window loads from the built-in dictionary.
std::vector<AnsiString> BuiltInDictionary() {
    return AnsiText::SplitLines(TDictionary::BuiltInText());
}

/// The walk on a window whose input box holds text, with the options of the style.
AnsiString Walk(const std::vector<AnsiString>& dictionary, const AnsiString& text, TLayout style) {
    TFakeForm1 form(dictionary, text, style != TLayout::Plain, style == TLayout::Annotated, 0);
    ConvertWalk(form);
    return form.pinyin;
}

} // namespace

class TestOnePass : public QObject {
    Q_OBJECT

private slots:
    void onePassIsTheWalkOnAnyBytes_data() {
        QTest::addColumn<std::vector<AnsiString>>("dictionary");
        QTest::newRow("the shipped dictionary") << BuiltInDictionary();
        QTest::newRow("the straddle inside a reading")
            << std::vector<AnsiString>{Gbk("殡bìn"), Gbk("琻jīn"), Gbk("好hǎo")};
        QTest::newRow("a key alone, an empty line, a reading with its lead byte paired")
            << std::vector<AnsiString>{Gbk("好"), "", Gbk("中h") + "\xA8", Gbk("青qīng")};
    }
    void onePassIsTheWalkOnAnyBytes() {
        // The window's text may hold any bytes (escaped ones among them); the one pass of code page 936
        // text gives the walk's result for each, in every style.
        QFETCH(std::vector<AnsiString>, dictionary);
        std::vector<AnsiString> keys;
        for (const AnsiString& line : dictionary)
            if (line.size() >= 2)
                keys.push_back(line.substr(0, 2));
        std::vector<std::unique_ptr<TOnePass>> prepared;
        for (const TLayout style : {TLayout::Plain, TLayout::Spaced, TLayout::Annotated})
            prepared.push_back(std::make_unique<TOnePass>(TDictionary(dictionary), TStyle{style}, TTextForm::Ansi));
        std::mt19937 random(20261211);
        int compared = 0;
        for (int round = 0; round < 40; ++round) {
            AnsiString text;
            const int pieces = int(random() % 400);
            for (int i = 0; i < pieces; ++i) {
                switch (random() % 4) {
                case 0: // any byte
                    text.push_back(static_cast<char>(random() % 256));
                    break;
                case 1: // a lead byte, often before a tone letter's second byte
                    text.push_back(static_cast<char>(0x81 + random() % 0x7E));
                    break;
                case 2: // ASCII, line ends among it
                    text.push_back("ab\r\n 1h"[random() % 8]);
                    break;
                default: // a dictionary character
                    text += keys[random() % keys.size()];
                }
            }
            for (const TLayout style : {TLayout::Plain, TLayout::Spaced, TLayout::Annotated}) {
                const TOnePass& one = *prepared[std::size_t(style)];
                if (!one.Qualifies())
                    continue; // the plain reading "h" + lead byte, which the walk alone converts
                QCOMPARE(Hex(one.Convert(text)), Hex(Walk(dictionary, text, style)));
                ++compared;
            }
        }
        QVERIFY(compared >= 80);
    }

    void everyCharacterComesBackFromTheWindow() {
        // The one pass copies a character without entry as it is; the window narrows and widens it.
        // Those that GB18030 has no code for are refused, as the window would turn them into "?".
        QString accepted;
        int refused = 0;
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            const char32_t one[] = {cp};
            const QString c = QString::fromUcs4(one, 1);
            if (TextCodec::HasGb18030Code(cp)) {
                accepted.append(c);
            } else {
                QCOMPARE(CodePage::Narrow(c), AnsiString("?"));
                ++refused;
            }
        }
        QVERIFY(CodePage::Widen(CodePage::Narrow(accepted)) == accepted);
        QCOMPARE(refused, 24);
    }
};

QTEST_GUILESS_MAIN(TestOnePass)
#include "tst_onepass.moc"
