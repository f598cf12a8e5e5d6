/*
 * Qt Test suite that drives the main window through its widgets and checks layout, tab order,
 * fonts, checkbox coupling, conversion output and clipboard round trips. Each test function gets a
 * fresh fixture and a shown form from init, and cleanup destroys them again, so message boxes
 * recorded by the fixture start empty every time. Conversion is triggered through Convert, which
 * types into the input memo and clicks the convert button; tests that queue a zero-delay timer
 * first rely on the conversion handing events over while it runs, so the timer fires inside that
 * call. A second class checks report wording and the guarded event wrapper, and main runs both
 * classes.
 */
#include "EveryCharacter.h"
#include "FormFixture.h"
#include "Gbk.h"
#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/Memo.h"
#include "platform/Picture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTimer>

/// Stands in for the desktop's browser: records the web addresses it is asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT

public:
    // Addresses in the order they were asked for; the about test compares against a one-element
    // list, so a second open would fail it.
    QList<QUrl> opened;

public slots:
    // The slot is found by the name passed to QDesktopServices::setUrlHandler, so its name and its
    // single QUrl parameter must stay as they are.
    void open(const QUrl& url) { opened << url; }
};

// One test object whose private slots are the test functions; init and cleanup wrap each of them.
class TestForm1 : public QObject {
    Q_OBJECT

    std::unique_ptr<TFormFixture> fixture;
    // Comes from the fixture's Start, so the test owns the window and can destroy it before the
    // fixture.
    std::unique_ptr<TForm1> form;

    // The click runs the convert handler inside mouseClick, so the output memo is final when this
    // returns, except where a test's timer runs a nested action during it.
    void Convert(const QString& input) {
        form->MemoHanzi->setPlainText(input);
        QTest::mouseClick(form->Buttonhtop, Qt::LeftButton);
    }

private slots:
    // A new fixture per test keeps boxes recorded by one test out of the next; waiting for
    // exposure lets focus and geometry checks see a mapped window.
    void init() {
        fixture = std::make_unique<TFormFixture>();
        form = fixture->Start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // The form is released first, the reverse of creation, since it was produced by the fixture.
    void cleanup() {
        form.reset();
        fixture.reset();
    }

    // Equal minimum and maximum sizes make the window non-resizable; position, size, icon size and
    // banner size are all compared exactly.
    void windowIsFixedAndPlacedAsDesigned() {
        QCOMPARE(form->windowTitle(), QStringLiteral("墨韵通V1.0 20061223 FOR：Windows XP 2000 2003"));
        QCOMPARE(form->size(), QSize(553, 380));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->pos(), QPoint(271, 134));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(form->windowIcon().availableSizes().value(0), QSize(24, 24));
        QCOMPARE(form->Image1->pixmap().size(), QSize(553, 65));
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
        // Initial focus only settles because init waited for the window to be exposed.
        QCOMPARE(QApplication::focusWidget(), form->MemoHanzi);
    }

    void controlsAsDesigned() {
        // A row with an empty text is one whose widget gives no text below, such as the image, tab
        // control, group box and list, so its read text stays empty too.
        struct Row {
            QWidget* widget;
            QWidget* parent;
            QRect geometry;
            QString text;
        };
        const Row rows[] = {
            {form->Label3,
             form.get(),
             {8, 360, 360, 12},
             "本字典可以识别二万多汉字（包括繁简体）的拼音，并能标出声调。"},
            {form->Image1, form.get(), {0, 0, 553, 65}, {}},
            {form->PageControl1, form.get(), {0, 68, 553, 281}, {}},
            {form->Label4, form->TabSheet1, {0, 104, 36, 12}, "汉字："},
            {form->Label5, form->TabSheet1, {168, 104, 36, 12}, "拼音："},
            {form->MemoHanzi, form->TabSheet1, {0, 0, 545, 97}, "青石书院"},
            {form->MemoPinyin, form->TabSheet1, {0, 120, 545, 97}, ""},
            {form->Buttonhtop, form->TabSheet1, {0, 222, 75, 25}, "转换"},
            {form->Edithz, form->TabSheet1, {38, 99, 121, 20}, ""},
            {form->Editpy, form->TabSheet1, {206, 99, 121, 20}, ""},
            {form->CheckBoxpykg, form->TabSheet1, {88, 227, 121, 17}, "拼音之间加个空格"},
            {form->CheckBoxallph, form->TabSheet1, {208, 227, 177, 17}, "左汉字右拼音如：好(hǎo)"},
            {form->CheckBoxcy, form->TabSheet1, {390, 227, 150, 17}, "按词语判断多音字"},
            {form->GroupBox1, form->TabSheet2, {0, 0, 545, 225}, {}},
            {form->ListBoxdic, form->GroupBox1, {8, 16, 153, 201}, {}},
            {form->Buttonclose, form.get(), {477, 353, 75, 25}, "退出"},
            {form->Buttonabout, form.get(), {392, 353, 75, 25}, "关于"},
        };
        // Each failure message is the widget's object name, so a bad row is named in the output.
        for (const Row& row : rows) {
            const QByteArray name = row.widget->objectName().toUtf8();
            QVERIFY2(row.widget->parentWidget() == row.parent, name);
            QVERIFY2(row.widget->geometry() == row.geometry, name);
            QString text;
            // The image is skipped as a label through the TImage cast, leaving its text empty as
            // its row expects.
            if (auto* label = qobject_cast<QLabel*>(row.widget); label && !qobject_cast<TImage*>(label))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(row.widget))
                text = button->text();
            else if (auto* memo = qobject_cast<QPlainTextEdit*>(row.widget))
                text = memo->toPlainText();
            else if (auto* edit = qobject_cast<QLineEdit*>(row.widget))
                text = edit->text();
            QVERIFY2(text == row.text, name);
            // An ampersand would mark a keyboard mnemonic in Qt texts, so no shown text may carry
            // one.
            QVERIFY2(!text.contains(u'&'), name);
        }
        QCOMPARE(form->PageControl1->tabText(0), QStringLiteral("批量汉字拼音查询"));
        QCOMPARE(form->PageControl1->tabText(1), QStringLiteral("汉字拼音库"));
        QVERIFY(form->CheckBoxpykg->isChecked());
        QVERIFY(!form->CheckBoxallph->isChecked());
        QVERIFY(!form->CheckBoxcy->isChecked());
        // The dictionary list keeps insertion order and allows a single selection.
        QCOMPARE(form->ListBoxdic->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!form->ListBoxdic->isSortingEnabled());
        // Both memos must keep a vertical scroll bar, wrap at the widget width, let Tab move focus
        // and stay editable.
        for (QPlainTextEdit* memo : {form->MemoHanzi, form->MemoPinyin}) {
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QVERIFY(memo->tabChangesFocus());
            QVERIFY(!memo->isReadOnly());
        }
    }

    void tabGoesThroughTheControlsInOrder() {
        // The list ends with MemoHanzi again, so the last press checks that the cycle wraps around
        // to the start.
        const QList<QWidget*> order = {form->MemoHanzi,     form->MemoPinyin,  form->Buttonhtop,
                                       form->Edithz,        form->Editpy,      form->CheckBoxpykg,
                                       form->CheckBoxallph, form->CheckBoxcy,  form->Buttonclose,
                                       form->Buttonabout,   form->PageControl1, form->MemoHanzi};
        form->MemoHanzi->setFocus();
        // Index 0 already has focus, so eleven presses walk the remaining entries; the message
        // names the expected and the actual focus widget.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(order[i]->hasFocus(), // the tab control takes it through its tab bar
                     qPrintable(order[i]->objectName() + u' ' + QApplication::focusWidget()->objectName()));
        }
    }

    // Both a label and a memo must resolve to a font other than the family named here and hold
    // every sample glyph, including the toned vowel.
    void textsShowRealChineseGlyphs() {
        for (QWidget* widget :
             {static_cast<QWidget*>(form->Label3), static_cast<QWidget*>(form->MemoPinyin)}) {
            const QFontInfo info(widget->font());
            QVERIFY2(info.family() != QStringLiteral("宋体"), qPrintable(info.family()));
            const QFontMetrics metrics(widget->font());
            for (const QChar c : QStringLiteral("汉字拼音库转换退出关于ǎ"))
                QVERIFY2(metrics.inFont(c), qPrintable(info.family() + u' ' + c));
        }
        // Pixel sizes, not point sizes, are compared, so the result does not depend on screen
        // resolution.
        QCOMPARE(form->Label3->font().pixelSize(), 12);
        QCOMPARE(form->MemoPinyin->font().pixelSize(), 14);
    }

    // Ticking the annotated option also ticks the spaced one; unticking either leaves the other as
    // it is. Trace: spaced off, click annotated gives both on; click spaced gives annotated only;
    // click annotated gives both off.
    void optionsAreCoupled() {
        form->CheckBoxpykg->setChecked(false);
        QTest::mouseClick(form->CheckBoxallph, Qt::LeftButton);
        QVERIFY(form->CheckBoxallph->isChecked() && form->CheckBoxpykg->isChecked());
        QTest::mouseClick(form->CheckBoxpykg, Qt::LeftButton);
        QVERIFY(form->CheckBoxallph->isChecked() && !form->CheckBoxpykg->isChecked());
        QTest::mouseClick(form->CheckBoxallph, Qt::LeftButton);
        QVERIFY(!form->CheckBoxallph->isChecked() && !form->CheckBoxpykg->isChecked());
        // Set programmatically as well, unticking annotated still leaves spaced ticked.
        form->CheckBoxpykg->setChecked(true);
        form->CheckBoxallph->setChecked(true);
        form->CheckBoxallph->setChecked(false);
        QVERIFY(form->CheckBoxpykg->isChecked());
    }

    // Spaced output puts a space on each side of a syllable, so neighbours are separated by two,
    // as in " qīng  shí ".
    void convertInEachStyle_data() {
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<bool>("annotated");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("spaced") << true << false << "青石书院"
                                << " qīng  shí  shū  yuàn ";
        QTest::newRow("annotated") << true << true << "青石书院"
                                   << " 青(qīng)  石(shí)  书(shū)  院(yuàn) ";
        QTest::newRow("plain") << false << false << "青石书院"
                               << "qīngshíshūyuàn";
        // Annotated is set first and ticks spaced, then spaced is unticked: the result is bare
        // pinyin, with no character in front.
        QTest::newRow("annotated, spaced unticked afterwards") << false << true << "好"
                                                               << "hǎo";
        // Digits, punctuation, emoji and Hangul pass through unchanged; "1, 中" keeps its own space
        // and adds the syllable's leading one, giving "1,  zhōng ".
        QTest::newRow("line breaks and other text") << true << false << "好\n1, 中😀한\n"
                                                    << " hǎo \n1,  zhōng 😀한\n";
        QTest::newRow("straddling tone byte") << true << false << "殡琻"
                                              << " bìn  jīn ";
        // Empty input must give empty output and no message box.
        QTest::newRow("empty input") << true << false << ""
                                     << "";
    }
    void convertInEachStyle() {
        QFETCH(bool, spaced);
        QFETCH(bool, annotated);
        QFETCH(QString, input);
        QFETCH(QString, output);
        // This order matters: ticking annotated ticks spaced, so spaced is set afterwards to reach
        // the row's combination.
        form->CheckBoxallph->setChecked(annotated);
        form->CheckBoxpykg->setChecked(spaced);
        Convert(input);
        QCOMPARE(form->MemoPinyin->toPlainText(), output);
        // A conversion leaves both single-entry boxes empty and shows no message box.
        QVERIFY(form->Edithz->text().isEmpty() && form->Editpy->text().isEmpty());
        QVERIFY(fixture->boxes.empty());
        // Converting again must replace the output, not append to it.
        Convert(input);
        QCOMPARE(form->MemoPinyin->toPlainText(), output);
    }

    // With the word option, 行 reads háng in 银行 but xíng in 行走; the full-width comma, the line end
    // and the digit pass through.
    void wordOptionReadsPolyphonesFromTheirWords_data() {
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<bool>("annotated");
        QTest::addColumn<QString>("output");
        QTest::newRow("spaced") << true << false << " wǒ  qù  yín  háng ，\n xíng  zǒu 1";
        QTest::newRow("annotated") << true << true
                                   << " 我(wǒ)  去(qù)  银(yín)  行(háng) ，\n 行(xíng)  走(zǒu) 1";
        QTest::newRow("plain") << false << false << "wǒqùyínháng，\nxíngzǒu1";
    }
    void wordOptionReadsPolyphonesFromTheirWords() {
        // Ticked, Convert reads 行 from its word and leaves the entry boxes empty; unticked, it is the
        // walk again, with 行's one reading.
        QFETCH(bool, spaced);
        QFETCH(bool, annotated);
        QFETCH(QString, output);
        form->CheckBoxallph->setChecked(annotated);
        form->CheckBoxpykg->setChecked(spaced);
        form->CheckBoxcy->setChecked(true);
        Convert(QStringLiteral("我去银行，\n行走1"));
        QCOMPARE(form->MemoPinyin->toPlainText(), output);
        QVERIFY(form->Edithz->text().isEmpty() && form->Editpy->text().isEmpty());
        QVERIFY(fixture->boxes.empty());
        // Unticked, 银行 gives xíng for 行, the character-at-a-time reading.
        form->CheckBoxcy->setChecked(false);
        Convert(QStringLiteral("银行"));
        QCOMPARE(form->MemoPinyin->toPlainText(),
                 spaced ? (annotated ? QStringLiteral(" 银(yín)  行(xíng) ") : QStringLiteral(" yín  xíng "))
                        : QStringLiteral("yínxíng"));
    }

    void wordOptionFillsALargeOutputWhole() {
        // Too large to go into the box at once, the output waits for the end of Convert, as the walk's.
        form->CheckBoxcy->setChecked(true);
        // 20000 lines of 银行 each become " yín  háng " plus a line end; the memo must stay editable
        // afterwards.
        Convert(QStringLiteral("银行\n").repeated(20000));
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" yín  háng \n").repeated(20000));
        QVERIFY(!form->MemoPinyin->isReadOnly());
        QVERIFY(fixture->boxes.empty());
    }

    // Rows either leave the path absent, put a folder there, write a text that is not a word
    // table, or write a short header padded with zero bytes to 64 bytes as compiled readings.
    void wordOptionWithoutItsTableSaysWhy_data() {
        QTest::addColumn<QString>("table"); // in the temporary folder; empty: a file that is not there
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("compiled"); // the compiled readings instead of the word table in text
        QTest::newRow("missing") << QString() << QByteArray() << false;
        QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray() << false;
        QTest::newRow("not a word table") << QStringLiteral("words.txt") << QByteArray("银行\tyín háng\n") << false;
        QTest::newRow("compiled readings missing") << QString() << QByteArray() << true;
        QTest::newRow("compiled readings cut short")
            << QStringLiteral("readings.bin") << QByteArray("MVREADS\n\1\0\0\0").leftJustified(64, '\0') << true;
    }
    // Ticking the word option loads the table named by the path; a failure shows one box naming
    // the path, unticks the option again, and Convert falls back to reading 行 as xíng.
    void wordOptionWithoutItsTableSaysWhy() {
        QFETCH(QString, table);
        QFETCH(QByteArray, content);
        QFETCH(bool, compiled);
        // All files live in the fixture's per-test state folder, so nothing outside it is touched.
        const QString path = fixture->stateHome.path() + u'/' + (table.isEmpty() ? QStringLiteral("none.txt") : table);
        if (table == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (!table.isEmpty())
            WriteFile(path, content);
        (compiled ? form->readingsPath : form->wordTablePath) = path;
        form->CheckBoxcy->setChecked(true);
        QCOMPARE(fixture->boxes.size(), std::size_t(1));
        QVERIFY2(fixture->boxes[0].text.contains(path), qPrintable(fixture->boxes[0].text));
        QVERIFY(!form->CheckBoxcy->isChecked());
        Convert(QStringLiteral("银行"));
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" yín  xíng "));
    }

    void userWordListWinsAndIsReadAgainWhenItChanges() {
        // The user's list is read at the next Convert after it changed on disk; a bad one is reported
        // once, and Convert goes on with the word table alone until the file changes again.
        const QString path = fixture->stateHome.filePath(QStringLiteral("user-words.txt"));
        // The path is set before ticking the option; the file does not exist yet, so the first
        // Convert uses the word table alone.
        form->userWordsPath = path;
        form->CheckBoxcy->setChecked(true);
        const QString text = QStringLiteral("行长翟");
        Convert(text);
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" háng  zhǎng  dí "));
        // Each rewrite is dated 30, 20 and then 10 seconds back, so successive versions differ in
        // modification time even when written within the same second; the file is opened because
        // setFileTime needs an open device.
        const auto write = [&](const QByteArray& content, qint64 secondsAgo) {
            WriteFile(path, content);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
        };
        // A comment line is skipped and numbered tones become marks: zhang3 gives zhǎng and zhai2
        // gives zhái, and the user's 行长 overrides háng.
        write("# mine\n行长\txíng zhang3\n翟\tzhai2\n", 30);
        Convert(text);
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" xíng  zhǎng  zhái "));
        // An entry with two characters and one syllable is bad; two Converts show that it is
        // reported only once and that output falls back to the word table.
        write("行长\txíng\n", 20);
        Convert(text);
        Convert(text);
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" háng  zhǎng  dí "));
        QCOMPARE(fixture->boxes.size(), std::size_t(1));
        QVERIFY2(fixture->boxes[0].text.contains(path + QStringLiteral(": line 1: the word has 2 characters but 1 syllables")),
                 qPrintable(fixture->boxes[0].text));
        // Once the file is valid again, 翟 is read as zhái from it while 行长 returns to the word
        // table's reading.
        write("翟\tzhai2\n", 10);
        Convert(text);
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" háng  zhǎng  zhái "));
        QCOMPARE(fixture->boxes.size(), std::size_t(1));
        // Without the word option, Convert stays the walk a character at a time.
        form->CheckBoxcy->setChecked(false);
        // The user list is ignored here: 行 gets its single reading xíng and 翟 gives dí.
        Convert(text);
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" xíng  zhǎng  dí "));
    }

    void newDictionaryListDropsTheWordTable_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message"); // a part of the one box shown; empty: no box
        // 好 reads "hao" in the new lists: a word table still on the shipped list would give "hǎo".
        QTest::newRow("read again on the new list")
            << QStringLiteral("银yín\r\n行xíng\r\n好hao") << QStringLiteral(" yín  háng  hao ") << QString();
        QTest::newRow("a new list that cannot carry words: the walk")
            << QStringLiteral("银yín\r\n行xíng\r\n好hao\r\naA") << QStringLiteral(" yín  xíng  hao ")
            << QStringLiteral("the dictionary list cannot carry words");
    }
    // The first Convert uses the shipped list; after LoadDictionary the same text is read from the
    // new list, and the option stays ticked only when no message is expected.
    void newDictionaryListDropsTheWordTable() {
        QFETCH(QString, list);
        QFETCH(QString, output);
        QFETCH(QString, message);
        form->CheckBoxcy->setChecked(true);
        Convert(QStringLiteral("银行好"));
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" yín  háng  hǎo "));
        const QString path = fixture->stateHome.filePath(QStringLiteral("list.txt"));
        // The list is written in the narrow code page through CodePage::Narrow, the encoding
        // LoadDictionary is given here.
        const AnsiString bytes = CodePage::Narrow(list);
        WriteFile(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
        form->LoadDictionary(path);
        Convert(QStringLiteral("银行好"));
        QCOMPARE(form->MemoPinyin->toPlainText(), output);
        QCOMPARE(form->CheckBoxcy->isChecked(), message.isEmpty());
        // Zero boxes when the new list can carry words, exactly one when it cannot.
        QCOMPARE(fixture->boxes.size(), message.isEmpty() ? 0u : 1u);
        if (!message.isEmpty())
            QVERIFY2(fixture->boxes[0].text.contains(message), qPrintable(fixture->boxes[0].text));
    }

    void largeTextGoesIntoTheOutputWhole() {
        // Long enough to be set in many pieces, with lines of every length around the cut.
        QString input, output;
        // i % 7 gives lines with 0 to 6 copies of 好; for i = 3, "好好好a青" becomes " hǎo  hǎo  hǎo a
        // qīng ".
        for (int i = 0; i < 30000; ++i) {
            const int n = i % 7;
            input += QString(n, u'好') + QStringLiteral("a青\n");
            output += QStringLiteral(" hǎo ").repeated(n) + QStringLiteral("a qīng \n");
        }
        // The last line has no line end, so the final piece ends without one.
        input += QStringLiteral("中");
        output += QStringLiteral(" zhōng ");
        Convert(input);
        QCOMPARE(form->MemoPinyin->toPlainText(), output);
        QVERIFY(!form->MemoPinyin->isReadOnly());
        QVERIFY(!form->MemoPinyin->document()->isUndoAvailable()); // as after setPlainText
        // A second conversion of the same large text must give the same result.
        Convert(input);
        QCOMPARE(form->MemoPinyin->toPlainText(), output);
    }

    void longLinesGoIntoTheOutputWhole_data() {
        // Lines too long to be cut at a line end: the pieces end on a character boundary instead, and
        // never between CR and LF. The text before the middle puts it across the end of the first piece.
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("middleOut");
        // The row's middle is placed right after the run of a's, and its output must come back
        // intact.
        QTest::newRow("CR LF across the cut") << 65535 << QStringLiteral("\n") << QStringLiteral("\n");
        QTest::newRow("two-byte character across the cut")
            << 65535 << QStringLiteral("，") << QStringLiteral("，");
        QTest::newRow("four-byte character across the cut")
            << 65533 << QStringLiteral("a\U00020000") << QStringLiteral("a\U00020000");
        QTest::newRow("converted character across the cut")
            << 65535 << QStringLiteral("好") << QStringLiteral(" hǎo ");
    }
    // Only the middle and the final 青 change; the a's, the 70000 b's and the line end must pass
    // through untouched.
    void longLinesGoIntoTheOutputWhole() {
        QFETCH(int, before);
        QFETCH(QString, middle);
        QFETCH(QString, middleOut);
        const QString head(before, u'a');
        // The 青 after the long line checks that conversion still works once the long lines are
        // through.
        const QString tail = QString(70000, u'b') + QStringLiteral("\n青");
        Convert(head + middle + tail);
        QCOMPARE(form->MemoPinyin->toPlainText(),
                 head + middleOut + QString(70000, u'b') + QStringLiteral("\n qīng "));
    }

    void pasteGoesInAsQtPastesIt_data() {
        // A large text goes into a memo piece by piece: the result, the cursor and the undo step must be
        // those of Qt's own box. The text before the middle puts the middle across the end of a piece.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selected"); // characters of the box's text selected before the paste
        const QString line = QStringLiteral("青石书院，好中的了吧。\n");
        const QString longLine(70000, u'b');
        const QString head = QString(65535, u'a');
        // A CR LF pair in a small paste; Qt's box decides how it is stored, and both boxes must
        // agree.
        QTest::newRow("small") << QStringLiteral("好\r\n中") << 0;
        QTest::newRow("many lines") << line.repeated(20000) << 0;
        QTest::newRow("many lines over a selection") << line.repeated(20000) << 3;
        QTest::newRow("CR LF across a piece's end") << head + QStringLiteral("\r\n") + longLine << 0;
        // Lone CRs, not followed by LF, repeated 40000 times.
        QTest::newRow("lone CRs") << QStringLiteral("x\ry").repeated(40000) << 0;
        QTest::newRow("surrogate pair across a piece's end")
            << head + QStringLiteral("\U00020000") + longLine << 0;
    }
    // The form's memo and a plain QPlainTextEdit get the same starting text, the same selection
    // from position 1 and the same clipboard; text, cursor position and block count must then
    // match.
    void pasteGoesInAsQtPastesIt() {
        QFETCH(QString, text);
        QFETCH(int, selected);
        const QString before = QStringLiteral("石青\n书院");
        QPlainTextEdit qts;
        for (QPlainTextEdit* box : {static_cast<QPlainTextEdit*>(form->MemoHanzi), &qts}) {
            box->setPlainText(before);
            QTextCursor cursor = box->textCursor();
            cursor.setPosition(1);
            cursor.setPosition(1 + selected, QTextCursor::KeepAnchor);
            box->setTextCursor(cursor);
            QApplication::clipboard()->setText(text);
            box->paste();
        }
        QCOMPARE(form->MemoHanzi->toPlainText(), qts.toPlainText());
        QCOMPARE(form->MemoHanzi->textCursor().position(), qts.textCursor().position());
        QCOMPARE(form->MemoHanzi->document()->blockCount(), qts.document()->blockCount());
        // A single undo must restore the starting text, so the whole piece-by-piece paste forms
        // one undo step.
        form->MemoHanzi->undo();
        QCOMPARE(form->MemoHanzi->toPlainText(), before);
    }

    void boxesKeepEveryCharacter_data() {
        // Qt's plain text turns these into a space or a line end; a paste takes U+2029, U+FDD0 and U+FDD1
        // for line ends too.
        QTest::addColumn<QString>("text");
        QTest::newRow("no-break space") << QStringLiteral("好\u00A0中 \u00A0");
        QTest::newRow("line separator") << QStringLiteral("好\u2028中");
        QTest::newRow("paragraph separator and frame marks")
            << QStringLiteral("\u2029a\u2029\u2029b\uFDD0c\uFDD1\n好\u2029");
        QTest::newRow("all of them in a large paste")
            << QStringLiteral("青\u00A0石\u2028书\u2029院\uFDD0好\uFDD1中\n").repeated(10000);
    }
    void boxesKeepEveryCharacter() {
        // Pasted, read by Convert, copied out of either box: every character comes back as it went in.
        QFETCH(QString, text);
        QApplication::clipboard()->setText(text);
        // Clearing first makes the memo's text exactly the pasted one.
        form->MemoHanzi->clear();
        form->MemoHanzi->paste();
        // Unspaced output lets the expected pinyin be built by replacing each character with its
        // syllable.
        form->CheckBoxpykg->setChecked(false);
        QTest::mouseClick(form->Buttonhtop, Qt::LeftButton);
        // characterCount counts the final block separator, so one less covers exactly the text.
        const QString hanzi = form->MemoHanzi->TextBetween(0, form->MemoHanzi->document()->characterCount() - 1);
        QCOMPARE(hanzi, text);
        // Copying out of the input memo must also give back the pasted text unchanged.
        form->MemoHanzi->selectAll();
        form->MemoHanzi->copy();
        QCOMPARE(QApplication::clipboard()->text(), text);
        // Only the six Chinese characters in the samples change; every special character must
        // survive the conversion.
        QString pinyin = text;
        pinyin.replace(u'好', QStringLiteral("hǎo")).replace(u'中', QStringLiteral("zhōng"));
        pinyin.replace(u'青', QStringLiteral("qīng")).replace(u'石', QStringLiteral("shí"));
        pinyin.replace(u'书', QStringLiteral("shū")).replace(u'院', QStringLiteral("yuàn"));
        form->MemoPinyin->selectAll();
        form->MemoPinyin->copy();
        QCOMPARE(QApplication::clipboard()->text(), pinyin);
    }

    void windowConvertsEveryCharacterAsTheConverter() {
        // Every Unicode character that the program's text can hold, pasted, converted and copied out of
        // the output box, is what the batch converter makes of the same text. The characters go through
        // in parts of some 70,000, as a large box takes more than linear time to lay out.
        const QString text = EveryCharacter(128);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("part.txt"));
        constexpr qsizetype kPart = 70000;
        for (qsizetype from = 0, to = 0; from < text.size(); from = to) {
            // Each part ends just after the last line end within kPart characters from its start;
            // the last part takes the rest.
            to = from + kPart < text.size() ? text.lastIndexOf(u'\n', from + kPart) + 1 : text.size();
            const QString part = text.mid(from, to - from);
            WriteFile(file, part.toUtf8());
            QProcess converter;
            // The batch converter gets the part as a UTF-8 file, must finish within 60 seconds
            // with exit code 0, and its standard output is the expected text.
            converter.start(QStringLiteral(MORVANE_CONVERT), {file});
            QVERIFY(converter.waitForFinished(60000));
            QCOMPARE(converter.exitCode(), 0);
            const QString expected = QString::fromUtf8(converter.readAllStandardOutput());

            // The same part goes into the window through the clipboard, and the output is copied
            // out the same way.
            QApplication::clipboard()->setText(part);
            form->MemoHanzi->clear();
            form->MemoHanzi->paste();
            QTest::mouseClick(form->Buttonhtop, Qt::LeftButton);
            form->MemoPinyin->selectAll();
            form->MemoPinyin->copy();
            const QString converted = QApplication::clipboard()->text();
            // A failure names the offset of the part, so the faulty range can be found in the full
            // text.
            QVERIFY2(converted == expected, qPrintable(QStringLiteral("part from %1").arg(from)));
        }
    }

    void textsTooLargeForTheMemoryLeftAreRefused() {
        // Mode 1 of Linux overcommit_memory grants any allocation, so a refusal cannot be provoked
        // there.
        QFile policy(QStringLiteral("/proc/sys/vm/overcommit_memory"));
        if (policy.open(QIODevice::ReadOnly) && policy.readAll().trimmed() == "1")
            QSKIP("the system grants any amount of memory");
        // A 1 MiB request must pass, while 2 to the 42nd bytes must throw std::bad_alloc.
        TMemo::EnsureRoomFor(1 << 20, 1 << 15);
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, TMemo::EnsureRoomFor(qsizetype(1) << 42, 1 << 15));
    }

    void errorInTheWalkShowsTheFixedMessage() {
        // The list empties while the walk hands events over: reading the next item fails.
        QTimer::singleShot(0, form.get(), [this] { form->ListBoxdic->clear(); });
        form->MemoPinyin->setPlainText(QStringLiteral("old"));
        Convert(QStringLiteral("青石书院"));
        QCOMPARE(fixture->boxes.size(), 1u);
        QCOMPARE(fixture->boxes[0].kind, Dialogs::TKind::MessageDialog);
        // One message box with the fixed Chinese text, of the message dialog kind, not the error
        // box kind.
        QCOMPARE(fixture->boxes[0].text, QStringLiteral("出现未知错误，请重新运行程序"));
        // The output box ends with the input text, neither the earlier "old" nor a partial
        // conversion.
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral("青石书院"));
        QVERIFY(form->Edithz->text().isEmpty() && form->Editpy->text().isEmpty());
    }

    void secondConvertDuringTheWalkRunsNested() {
        // The nested Convert runs inside the outer one when it hands events over.
        QTimer::singleShot(0, form.get(), [this] { Convert(QStringLiteral("好")); });
        Convert(QStringLiteral("青石书院"));
        // The nested walk rewrote the output from the new input; the first then found nothing to do.
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" hǎo "));
        QVERIFY(fixture->boxes.empty());
    }

    void closeDuringTheWalkWaitsForIt() {
        bool stillOpenInside = false;
        // The close click comes during the conversion; the window must still be visible right
        // after it inside the timer.
        QTimer::singleShot(0, form.get(), [this, &stillOpenInside] {
            QTest::mouseClick(form->Buttonclose, Qt::LeftButton);
            stillOpenInside = form->isVisible();
        });
        Convert(QStringLiteral("青石书院"));
        QVERIFY(stillOpenInside);
        // The conversion completes before the held close hides the window.
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" qīng  shí  shū  yuàn "));
        QVERIFY(!form->isVisible());
    }

    void closeHeldDuringTheWalkIsDoneWhenTheOutputFails() {
        // The output waits for the end of the walk and then cannot go into its box: the error is
        // reported and the close asked for meanwhile is carried out, not left to fire later.
        TMemo::memoryLimitForTests = 1;
        QTimer::singleShot(0, form.get(), [this] { QTest::mouseClick(form->Buttonclose, Qt::LeftButton); });
        Convert(QString(20000, u'青'));
        TMemo::memoryLimitForTests = 0;
        QCOMPARE(fixture->boxes.size(), 1u);
        QCOMPARE(fixture->boxes[0].text, QStringLiteral("Out of memory."));
        QVERIFY(!form->isVisible());
        // Shown again, the window must stay open through a Convert, proving the held close did not
        // linger to fire later.
        form->show();
        Convert(QStringLiteral("青"));
        QVERIFY(form->isVisible());
        QCOMPARE(form->MemoPinyin->toPlainText(), QStringLiteral(" qīng "));
    }

    void aboutOpensTheHomePage() {
        TUrlRecorder browser;
        // https addresses go to the recorder instead of a browser; the handler is removed right
        // after the click so no other test is affected.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QTest::mouseClick(form->Buttonabout, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(browser.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://morvane.example.org/?Morvane=Morvane"))});
        // Exactly one address is opened, and no message box is shown.
        QVERIFY(fixture->boxes.empty());
    }

    void exitClosesTheWindow() {
        QTest::mouseClick(form->Buttonclose, Qt::LeftButton);
        QVERIFY(!form->isVisible());
    }
};

// Checks the wording of reported messages and the guarded wrapper, without a shown form.
class TestStandardReport : public QObject {
    Q_OBJECT

private slots:
    // A full stop is added after a letter or a Chinese character, but not after an existing full
    // stop or a closing parenthesis, and never to empty text.
    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Stream write error"
                                << "Stream write error.";
        QTest::newRow("full stop already") << "Cannot open file \"a\". Is a directory."
                                           << "Cannot open file \"a\". Is a directory.";
        QTest::newRow("sorts before the full stop") << "done (x)"
                                                    << "done (x)";
        QTest::newRow("Chinese") << "出错"
                                 << "出错.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(Dialogs::ReportText(message), shown);
    }

    // A local fixture is enough to record the boxes; the fixture does not Start a form here.
    void escapingErrorsAreShownAndAbortIsSilent() {
        TFormFixture fixture;
        // Guarded returns a callable that runs the lambda and catches what it throws; EAbort is
        // silent.
        Events::Guarded([] { throw EAbort(); })();
        QVERIFY(fixture.boxes.empty());
        Events::Guarded([] { throw EWriteError(); })();
        Events::Guarded([] { throw std::bad_alloc(); })();
        // EWriteError and std::bad_alloc each show one error box, in call order, with their texts.
        QCOMPARE(fixture.boxes.size(), 2u);
        QCOMPARE(fixture.boxes[0].kind, Dialogs::TKind::ErrorBox);
        QCOMPARE(fixture.boxes[0].text, QStringLiteral("Stream write error."));
        QCOMPARE(fixture.boxes[1].text, QStringLiteral("Out of memory."));
    }
};

// One QApplication serves both test objects; OR-ing the two results makes the run fail if either
// object had a failure.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TestForm1 form;
    TestStandardReport report;
    return QTest::qExec(&form, argc, argv) | QTest::qExec(&report, argc, argv);
}

#include "tst_form1.moc"
