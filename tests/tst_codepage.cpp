/*
 * Checks the conversion between QString and code page 936 bytes. Narrow turns text into GBK bytes,
 * using GB18030 four-byte codes for characters GBK lacks, and Widen turns bytes back into text.
 * The slots check known byte codes, round trips of text and of every double-byte code, invalid
 * bytes that must come back unchanged, and the splitting of byte text into lines that are widened
 * one by one. Each `_data` slot fills the rows that its named test reads through QFETCH.
 */
#include "Gbk.h"
#include "text/CodePage.h"
#include "text/Dictionary.h"

#include <QTest>

using CodePage::Narrow;
using CodePage::Widen;

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void codePage936Bytes() {
        // Hex prints bytes as upper-case hex pairs separated by spaces. Here h and o stay one byte
        // each (68, 6F), while 好 and ǎ take two bytes each.
        QCOMPARE(Hex(Gbk("好hǎo")), QByteArray("BA C3 68 A8 A3 6F"));
        QCOMPARE(Hex(Gbk("琻")), QByteArray("AC 6E"));
        // The 23 tone letters of the readings, A8A1..A8B8 less ǖ's neighbours that readings never use.
        const QString tones = QStringLiteral("āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ");
        const AnsiString bytes = Narrow(tones);
        QCOMPARE(bytes.size(), std::size_t(2 * tones.size()));
        // Every letter must give lead A8 and a trail that rises by one per letter. For example the
        // fifth letter ē (i = 4) must be A8 A5.
        for (qsizetype i = 0; i < tones.size(); ++i) {
            QCOMPARE(static_cast<unsigned char>(bytes[2 * i]), 0xA8u);
            QCOMPARE(static_cast<unsigned char>(bytes[2 * i + 1]), 0xA1u + unsigned(i));
        }
        // Widening the same bytes must give the letters back, so the mapping is held in both
        // directions.
        QCOMPARE(Widen(bytes), tones);
    }

    void everyCharacterSurvivesTheRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII and line ends") << QStringLiteral("abc 123\r\n\t~");
        QTest::newRow("GB2312 and punctuation") << QStringLiteral("青石书院，好！");
        QTest::newRow("GBK extension ideographs") << QStringLiteral("琻乲硛傱");
        QTest::newRow("characters GBK lacks") << QStringLiteral("한국어 ⅻ € ẞ");
        QTest::newRow("beyond the BMP") << QStringLiteral("😀𠀀𪚥");
        // A zero character at the start must not end the text; it has to be carried through like
        // any other character.
        QTest::newRow("zero character") << QString(QChar(0)) + QStringLiteral("x");
    }
    void everyCharacterSurvivesTheRoundTrip() {
        QFETCH(QString, text);
        // The text must come back exactly, even for characters outside GBK and beyond the BMP.
        QCOMPARE(Widen(Narrow(text)), text);
    }

    void fourByteCodesNeverHoldADoubleByteKey() {
        // A GB18030 four-byte code is lead, digit, lead, digit: no key (lead, byte >= 0x40) starts on its
        // boundary and none can straddle it.
        const AnsiString han = Narrow(QStringLiteral("한"));
        // A Hangul syllable takes a four-byte code, and its second and fourth bytes must be ASCII
        // digits.
        QCOMPARE(han.size(), 4u);
        QVERIFY(han[1] >= '0' && han[1] <= '9' && han[3] >= '0' && han[3] <= '9');
    }

    void invalidBytesComeBackUnchanged() {
        const AnsiString samples[] = {
            AnsiString("\x81"), // lead byte at the very end
            AnsiString("a\x81\x0D"
                       "b"),                // lead byte before a control byte
            AnsiString("\x80\xFF"),         // bytes that start no code
            AnsiString("\xB0\xA1\x81\x30"), // a four-byte code cut short
        };
        // Each sample is widened and then narrowed again, and the two are compared as hex so that
        // a failure shows which byte changed.
        for (const AnsiString& bytes : samples)
            QCOMPARE(Hex(Narrow(Widen(bytes))), Hex(bytes));
    }

    void everyDoubleByteCodeRoundTrips() {
        // Walks every lead byte 81..FE and every trail byte 40..FE except 7F, which is 126 × 190 =
        // 23,940 pairs.
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                const AnsiString bytes{char(lead), char(trail)};
                QCOMPARE(Hex(Narrow(Widen(bytes))), Hex(bytes));
            }
        }
    }

    void linesAreSplitAsBytesAndWidenedEach_data() {
        QTest::addColumn<QByteArray>("text");
        const auto bytes = [](const AnsiString& s) { return QByteArray(s.data(), qsizetype(s.size())); };
        QTest::newRow("every kind of line end, an empty line")
            << bytes(Gbk("好hǎo\r\n殡bìn\r琻jīn\n\n中"));
        QTest::newRow("lead bytes cut off by a line end and by the end")
            << QByteArray("\x81\r\n\xA8\nx\x81");
        QTest::newRow("four-byte codes") << bytes(Gbk("𠀀a\r\n한\r\n"));
        QTest::newRow("a zero byte ends the text") << QByteArray("a\r\nb\0c\r\nd", 10);
        QTest::newRow("empty") << QByteArray();
        const std::string_view shipped = TDictionary::BuiltInText();
        QTest::newRow("the shipped dictionary") << QByteArray(shipped.data(), qsizetype(shipped.size()));
    }
    void linesAreSplitAsBytesAndWidenedEach() {
        QFETCH(QByteArray, text);
        const std::string_view view(text.constData(), std::size_t(text.size()));
        const CodePage::TLines lines = CodePage::SplitLines(view);
        // The byte lines must match AnsiText::SplitLines exactly. `wide` must hold one entry per
        // byte line, and each entry must be that line widened on its own.
        QVERIFY(lines.bytes == AnsiText::SplitLines(view));
        QCOMPARE(lines.wide.size(), qsizetype(lines.bytes.size()));
        for (std::size_t i = 0; i < lines.bytes.size(); ++i)
            QCOMPARE(lines.wide[qsizetype(i)], Widen(lines.bytes[i]));
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
