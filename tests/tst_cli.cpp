// morvane-convert through its executable: the command line, its files and messages, and its results
// against the Convert walk on a window of its own for the same text, options and dictionary.

#include "EveryCharacter.h"
#include "FakeForm1.h"
#include "Files.h"
#include "Gbk.h"
#include "TestFiles.h"

#include "text/TextCodec.h"
#include "text/WordDictionary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

Q_DECLARE_METATYPE(std::vector<AnsiString>)

namespace {

const QString kConvert = QStringLiteral(MORVANE_CONVERT);

struct TRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

TRun Run(const QString& folder, const QStringList& args, const QByteArray& input = {},
         const QStringList& environment = {}, const QString& program = kConvert) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QByteArray Bytes(const AnsiString& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

AnsiString Ansi(const QByteArray& b) {
    return AnsiString(b.constData(), std::size_t(b.size()));
}

/// The dictionary list the window loads from the built-in dictionary.
const std::vector<AnsiString>& BuiltInDictionary() {
    static const std::vector<AnsiString> lines = [] {
        return AnsiText::SplitLines(TDictionary::BuiltInText());
    }();
    return lines;
}

/// The walk on a window whose input box holds text, with the options of the style.
AnsiString Walk(const std::vector<AnsiString>& dictionary, const AnsiString& text, TLayout style) {
    TFakeForm1 form(dictionary, text, style != TLayout::Plain, style == TLayout::Annotated, 0);
    ConvertWalk(form);
    return form.pinyin;
}

/// The window's widening of its output for the box, as UTF-8; false when it holds escaped bytes.
bool WidenToUtf8(const AnsiString& bytes, QByteArray& utf8) {
    const QString wide = CodePage::Widen(bytes);
    for (qsizetype i = 0; i < wide.size(); ++i) {
        if (wide.at(i).isHighSurrogate() && i + 1 < wide.size() && wide.at(i + 1).isLowSurrogate())
            ++i;
        else if (wide.at(i).isSurrogate())
            return false;
    }
    utf8 = wide.toUtf8();
    return true;
}

const char* StyleName(TLayout style) {
    return style == TLayout::Plain ? "plain" : style == TLayout::Spaced ? "spaced" : "annotated";
}

std::vector<AnsiString> GbkLines(std::initializer_list<const char*> utf8Lines) {
    std::vector<AnsiString> lines;
    for (const char* line : utf8Lines)
        lines.push_back(Gbk(line));
    return lines;
}

AnsiString JoinLines(const std::vector<AnsiString>& lines) {
    AnsiString text;
    for (const AnsiString& line : lines)
        text.append(line).append("\r\n");
    return text;
}


} // namespace

class TestCli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;

    QString Path(const QString& name) const { return folder.filePath(name); }

    QStringList FolderListing() const {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void init() {
        QVERIFY(folder.isValid());
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(Path(name));
        QDir(folder.path()).mkpath(QStringLiteral("dir"));
        WriteFile(Path("poem.txt"), "青石书院\n好\n");
        WriteFile(Path("two.txt"), "中文abc\n");
        WriteFile(Path("poem-gbk.txt"), Bytes(Gbk("青石书院\n")));
        WriteFile(Path("bad.txt"), "好\xFF好\n");
        WriteFile(Path("cut.txt"), "好\xE5\xA5");
        WriteFile(Path("pua.txt"), "a\xEE\x9E\x8D\n"); // U+E78D
        WriteFile(Path("bad-gbk.txt"), "\xBA\xC3\x80\n");
        WriteFile(Path("dict.txt"), Bytes(Gbk("好hao\r\n中zhong")));
        WriteFile(Path("dict-utf8.txt"), "好hǎo\n");
        WriteFile(Path("dict-garbage.bin"), QByteArray("\xBA\xC3hao\r\n\xFF\xFE\x80\x01\x00x", 13));
        WriteFile(Path("dict-empty.txt"), QByteArray());
        WriteFile(Path("out.txt"), "old");
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("message"); // a part of standard error; empty: nothing there
        QTest::addColumn<QByteArray>("outTxt");

        const QByteArray poem = " qīng  shí  shū  yuàn \n hǎo \n";
        const QByteArray two = " zhōng  wén abc\n";
        const QByteArray old = "old";
        QTest::newRow("standard input, spaced by default")
            << QStringList{} << QByteArray("青石书院") << 0 << QByteArray(" qīng  shí  shū  yuàn ") << ""
            << old;
        QTest::newRow("plain") << QStringList{"--style", "plain"} << QByteArray("青石书院") << 0
                               << QByteArray("qīngshíshūyuàn") << "" << old;
        QTest::newRow("annotated") << QStringList{"--style=annotated"} << QByteArray("青石书院") << 0
                                   << QByteArray(" 青(qīng)  石(shí)  书(shū)  院(yuàn) ") << "" << old;
        QTest::newRow("files in order, - for standard input")
            << QStringList{"poem.txt", "-", "two.txt"} << QByteArray("好") << 0 << poem + " hǎo " + two << ""
            << old;
        QTest::newRow("line ends and other text pass through")
            << QStringList{} << QByteArray("好\r\n1 abc，。😀\n") << 0 << QByteArray(" hǎo \r\n1 abc，。😀\n")
            << "" << old;
        QTest::newRow("empty input") << QStringList{} << QByteArray() << 0 << QByteArray() << "" << old;
        QTest::newRow("GB18030 in and out")
            << QStringList{"--encoding", "gb18030", "poem-gbk.txt"} << QByteArray() << 0
            << Bytes(Gbk(" qīng  shí  shū  yuàn \n")) << "" << old;
        QTest::newRow("GBK names the same encoding")
            << QStringList{"--encoding=GBK", "--style", "plain"} << Bytes(Gbk("好")) << 0 << Bytes(Gbk("hǎo"))
            << "" << old;
        QTest::newRow("another dictionary") << QStringList{"--dictionary", "dict.txt"} << QByteArray("好中青")
                                            << 0 << QByteArray(" hao  zhong 青") << "" << old;
        QTest::newRow("a UTF-8 dictionary is refused")
            << QStringList{"--dictionary", "dict-utf8.txt"} << QByteArray("好") << 1 << QByteArray()
            << "dict-utf8.txt: the dictionary is UTF-8 text" << old;
        QTest::newRow("a dictionary of binary data is refused")
            << QStringList{"--dictionary", "dict-garbage.bin"} << QByteArray("好") << 1 << QByteArray()
            << "dict-garbage.bin: not a dictionary: control byte 1 at byte offset 10" << old;
        QTest::newRow("an empty dictionary is refused")
            << QStringList{"--dictionary", "dict-empty.txt"} << QByteArray("好") << 1 << QByteArray()
            << "dict-empty.txt: not a dictionary: no line starts with a Chinese character" << old;
        QTest::newRow("missing dictionary")
            << QStringList{"--dictionary", "none.txt"} << QByteArray("好") << 1 << QByteArray()
            << "cannot open none.txt: No such file or directory" << old;
        QTest::newRow("invalid UTF-8: file and offset, nothing of it written, the others are")
            << QStringList{"poem.txt", "bad.txt", "two.txt"} << QByteArray() << 1 << poem + two
            << "bad.txt: not valid UTF-8 at byte offset 3; nothing written for this file" << old;
        QTest::newRow("a sequence cut off by the end of the file")
            << QStringList{"cut.txt"} << QByteArray() << 1 << QByteArray()
            << "cut.txt: not valid UTF-8 at byte offset 3" << old;
        QTest::newRow("invalid UTF-8 on standard input")
            << QStringList{} << QByteArray("abc\xC0\x80") << 1 << QByteArray()
            << "standard input: not valid UTF-8 at byte offset 3" << old;
        QTest::newRow("a character that GB18030 has no code for")
            << QStringList{"pua.txt"} << QByteArray() << 1 << QByteArray()
            << "pua.txt: the character U+E78D at byte offset 1 has no GB18030 code" << old;
        QTest::newRow("invalid GB18030")
            << QStringList{"--encoding", "gb18030", "bad-gbk.txt"} << QByteArray() << 1 << QByteArray()
            << "bad-gbk.txt: not valid GB18030 at byte offset 2" << old;
        QTest::newRow("missing file") << QStringList{"none.txt", "two.txt"} << QByteArray() << 1 << two
                                      << "cannot open none.txt: No such file or directory" << old;
        QTest::newRow("unreadable file") << QStringList{"dir"} << QByteArray() << 1 << QByteArray()
                                         << "cannot read dir: Is a directory" << old;
        QTest::newRow("-o replaces OUT")
            << QStringList{"-o", "out.txt", "poem.txt"} << QByteArray() << 0 << QByteArray() << "" << poem;
        QTest::newRow("-o on failure leaves OUT as it was")
            << QStringList{"poem.txt", "bad.txt", "-o", "out.txt"} << QByteArray() << 1 << QByteArray()
            << "out.txt left as it was" << old;
        QTest::newRow("-o with an unreadable input leaves OUT as it was")
            << QStringList{"-oout.txt", "poem.txt", "none.txt"} << QByteArray() << 1 << QByteArray()
            << "out.txt left as it was" << old;
        QTest::newRow("OUT equal to an input")
            << QStringList{"-o", "out.txt", "poem.txt", "./out.txt"} << QByteArray() << 2 << QByteArray()
            << "the output file out.txt is also an input (./out.txt)" << old;
        QTest::newRow("OUT a folder") << QStringList{"-o", "dir", "poem.txt"} << QByteArray() << 2
                                      << QByteArray() << "the output dir is a folder" << old;
        QTest::newRow("OUT a device: written as it is")
            << QStringList{"-o", "/dev/null", "poem.txt"} << QByteArray() << 0 << QByteArray() << "" << old;
        QTest::newRow("unknown option") << QStringList{"--fast"} << QByteArray() << 2 << QByteArray()
                                        << "unknown option '--fast'\nTry 'morvane-convert --help'" << old;
        QTest::newRow("unknown style") << QStringList{"--style", "bold"} << QByteArray() << 2 << QByteArray()
                                       << "unknown style 'bold'" << old;
        QTest::newRow("unknown encoding") << QStringList{"--encoding=latin1"} << QByteArray() << 2
                                          << QByteArray() << "unknown encoding 'latin1'" << old;
        QTest::newRow("option without its value") << QStringList{"poem.txt", "-o"} << QByteArray() << 2
                                                  << QByteArray() << "option '-o' needs a value" << old;
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QString, message);
        QFETCH(QByteArray, outTxt);
        const QStringList before = FolderListing();
        const TRun run = Run(folder.path(), args, input);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        if (message.isEmpty())
            QCOMPARE(run.err, QByteArray());
        else
            QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QCOMPARE(ReadFile(Path("out.txt")), outTxt);
        QCOMPARE(FolderListing(), before); // no temporary file left behind
    }

    void helpAndVersion() {
        const TRun help = Run(folder.path(), {"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("Usage: morvane-convert [OPTION]... [FILE]..."));
        QVERIFY(help.out.contains("--dictionary FILE"));
        QCOMPARE(help.err, QByteArray());
        const TRun version = Run(folder.path(), {"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("morvane-convert "));
    }

    // Standard streams closed at the start, a full device, and the ways -o can meet a file: run through
    // the shell, where $0 is the program.
    void hostileStreamsAndOutputs_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // a part of standard error; empty: nothing there
        QTest::addColumn<QString>("check");   // a shell command that must succeed afterwards

        const QString poem = QStringLiteral("printf ' qīng  shí  shū  yuàn \\n hǎo \\n' | cmp - ");
        QTest::newRow("closed standard input with -o: OUT kept")
            << R"("$0" -o out.txt <&-)" << 1 << "cannot read standard input: it is closed" << "[ \"$(cat out.txt)\" = old ]";
        QTest::newRow("closed standard input, not read")
            << R"("$0" -o out.txt poem.txt <&-)" << 0 << "" << poem + "out.txt";
        QTest::newRow("closed standard output")
            << R"("$0" poem.txt >&-)" << 1 << "cannot write standard output: it is closed" << "true";
        QTest::newRow("closed standard output, words, more than is kept in memory")
            << R"(head -c 17000000 /dev/zero | tr '\0' 'a' | "$0" --words >&-)" << 1
            << "cannot write standard output: it is closed" << "true";
        QTest::newRow("closed standard output with -o")
            << R"("$0" -o out.txt poem.txt >&-)" << 0 << "" << poem + "out.txt";
        QTest::newRow("closed standard error, nothing to say")
            << R"("$0" -o out.txt poem.txt 2>&-)" << 0 << "" << poem + "out.txt";
        QTest::newRow("help into a full device")
            << R"("$0" --help > /dev/full)" << 1 << "cannot write standard output: No space left" << "true";
        QTest::newRow("version into a full device")
            << R"("$0" --version > /dev/full)" << 1 << "cannot write standard output: No space left" << "true";
        QTest::newRow("-o keeps the mode of the file it replaces")
            << R"(chmod 640 out.txt && "$0" -o out.txt poem.txt)" << 0 << ""
            << "[ \"$(stat -c %a out.txt)\" = 640 ] && " + poem + "out.txt";
        QTest::newRow("-o through a symbolic link to a missing file: the link stays")
            << R"(ln -s new.txt link.txt && "$0" -o link.txt poem.txt)" << 0 << ""
            << "[ -L link.txt ] && " + poem + "new.txt";
        QTest::newRow("-o through two links, relative to their folders")
            << R"(ln -s dir/link2.txt link.txt && ln -s ../out.txt dir/link2.txt && "$0" -o link.txt poem.txt)"
            << 0 << "" << "[ -L link.txt ] && [ -L dir/link2.txt ] && " + poem + "out.txt";
        QTest::newRow("-o refuses a file the user may not write")
            << R"sh(chmod 444 out.txt && chmod 777 . && if [ "$(id -u)" = 0 ]; then
                    setpriv --reuid=65534 --regid=65534 --clear-groups "$0" -o out.txt poem.txt
                  else "$0" -o out.txt poem.txt; fi)sh"
            << 1 << "cannot write out.txt: Permission denied" << "[ \"$(cat out.txt)\" = old ]";
        QTest::newRow("a dictionary larger than the limit, refused unread")
            << R"(truncate -s 2G sparse.txt && "$0" --dictionary sparse.txt poem.txt)" << 1
            << "sparse.txt: larger than 64 MiB, too large for a dictionary" << "true";
        QTest::newRow("a device as the dictionary")
            << R"("$0" --dictionary /dev/zero poem.txt)" << 1
            << "/dev/zero: larger than 64 MiB, too large for a dictionary" << "true";
        QTest::newRow("a device as the word table")
            << R"("$0" --words --word-table /dev/zero poem.txt)" << 1
            << "/dev/zero: larger than 64 MiB, too large for a word table" << "true";
        QTest::newRow("--words names the dictionary that cannot carry words")
            << R"("$0" --words --dictionary dict-twice.txt poem.txt)" << 1
            << "dict-twice.txt: cannot carry the words of --words or --sandhi: line 2: the key comes a second time" << "true";
    }
    void hostileStreamsAndOutputs() {
        QFETCH(QString, command);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, check);
        WriteFile(Path("dict-twice.txt"), Bytes(Gbk("好hao\r\n好hao\r\n")));
        QProcess shell;
        shell.setWorkingDirectory(folder.path());
        shell.start(QStringLiteral("/bin/sh"), {"-c", command, kConvert});
        QVERIFY(shell.waitForFinished(60000));
        const QByteArray err = shell.readAllStandardError();
        QCOMPARE(shell.exitCode(), exitCode);
        if (message.isEmpty())
            QCOMPARE(err, QByteArray());
        else
            QVERIFY2(err.contains(message.toUtf8()), err.constData());
        QProcess checking;
        checking.setWorkingDirectory(folder.path());
        checking.start(QStringLiteral("/bin/sh"), {"-c", check});
        QVERIFY(checking.waitForFinished(10000));
        QVERIFY2(checking.exitCode() == 0, qPrintable(check));
        const QStringList left = FolderListing().filter(QStringLiteral(".out.txt."));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' '))); // no temporary file left behind
        QFile::remove(Path("link.txt"));
        QFile::remove(Path("dir/link2.txt"));
        QFile::remove(Path("sparse.txt"));
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void closedPipeEndsQuietly() {
        QByteArray big;
        while (big.size() < (4 << 20))
            big += ReadFile(QStringLiteral(MORVANE_TEST_DATA "/poetry-sample.txt"));
        WriteFile(Path("big.txt"), big);
        for (const QString& from : {QStringLiteral("big.txt"), QStringLiteral("- < big.txt")}) {
            QProcess shell;
            shell.setWorkingDirectory(folder.path());
            shell.start(QStringLiteral("/bin/sh"),
                        {"-c", QStringLiteral("\"$0\" %1 | head -c 10").arg(from), kConvert});
            QVERIFY(shell.waitForFinished(60000));
            QCOMPARE(shell.exitCode(), 0);
            QCOMPARE(shell.readAllStandardOutput(), QByteArray(" dǎo  yǐ"));
            QCOMPARE(shell.readAllStandardError(), QByteArray());
        }
    }

    void interruptedOutputLeavesNoTemporaryFile_data() {
        QTest::addColumn<int>("signal");
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXFSZ, SIGUSR1})
            QTest::newRow(strsignal(signal)) << signal;
    }
    void interruptedOutputLeavesNoTemporaryFile() {
        QFETCH(int, signal);
        const QStringList before = FolderListing();
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(kConvert, {"-o", "out.txt", "-"});
        QVERIFY(process.waitForStarted());
        process.write("青石书院\n");
        // The temporary file is there while the program waits for the rest of its input.
        QTRY_COMPARE(FolderListing().size(), before.size() + 1);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(FolderListing(), before);
        QCOMPARE(ReadFile(Path("out.txt")), QByteArray("old"));
    }

    // An input is read twice, to check its text and then to convert it: a file that a writer changes in
    // between must be refused, since the conversion would not be that of the checked text.
    void inputChangedBetweenReadings_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("duringSecondReading");
        QTest::addColumn<QString>("message"); // empty: read the same twice
        const QString before = QStringLiteral(" changed while it was read; nothing written for this file");
        const QString during = QStringLiteral(" changed while it was read");
        QTest::newRow("untouched") << "none" << false << QString();
        QTest::newRow("removed from its folder") << "remove" << false << QString();
        QTest::newRow("rewritten, same size") << "rewrite" << false << before;
        QTest::newRow("truncated") << "truncate" << false << before;
        QTest::newRow("grown") << "append" << false << before;
        QTest::newRow("rewritten during the second reading") << "rewrite" << true << during;
        QTest::newRow("truncated during the second reading") << "truncate" << true << during;
    }

    void inputChangedBetweenReadings() {
        QFETCH(QString, change);
        QFETCH(bool, duringSecondReading);
        QFETCH(QString, message);
        const QString path = Path("changing.txt");
        QByteArray text;
        while (text.size() < 64 * 1024)
            text += "青石书院\n";
        WriteFile(path, text);
        // An old time of last write, so that a write in the same clock tick as the fixture's still shows.
        const timespec times[2] = {{0, UTIME_OMIT}, {946684800, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

        const auto makeChange = [&] {
            QFile file(path);
            if (change == "remove")
                QVERIFY(file.remove());
            else if (change == "rewrite")
                QVERIFY(file.open(QIODevice::ReadWrite) && file.write("石青") == 6);
            else if (change == "truncate")
                QVERIFY(file.resize(100));
            else if (change == "append")
                QVERIFY(file.open(QIODevice::Append) && file.write("好\n") == 4);
        };
        TInput in(QFile::encodeName(path).toStdString());
        TByteBuffer first;
        QCOMPARE(in.Read(first, std::size_t(text.size()) + 1), std::size_t(text.size()));
        TByteBuffer second;
        try {
            if (!duringSecondReading)
                makeChange();
            in.Rewind();
            in.Read(second, 1000);
            if (duringSecondReading)
                makeChange();
            in.Read(second, std::size_t(text.size()));
            in.Read(second, 1);
            QVERIFY2(message.isEmpty(), "the change went unnoticed");
            QCOMPARE(QByteArray(second.Data(), qsizetype(second.Size())), text);
        } catch (const TCliError& error) {
            QCOMPARE(QString::fromStdString(error.what()), path + message);
            QCOMPARE(error.status, 1);
            // Nothing read after the change is given out to be converted.
            QCOMPARE(second.Size(), std::size_t(duringSecondReading ? 1000 : 0));
        }
    }

    // ---- The window's conversion

    void sameAsTheWindow_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("blockSize"); // empty: the program's own
        QTest::addColumn<bool>("shippedFile");  // the shipped dictionary given with --dictionary

        const QByteArray sample = ReadFile(QStringLiteral(MORVANE_TEST_DATA "/poetry-sample.txt"));
        QVERIFY(sample.size() > 10000);
        QByteArray corpus = ReadFile(qEnvironmentVariable("MORVANE_BENCH_CORPUS", MORVANE_BENCH_CORPUS_DIR) +
                                     "/poetry-100k.utf8.txt");
        QByteArray every = EveryCharacter(64).toUtf8();
        for (const TLayout style : {TLayout::Plain, TLayout::Spaced, TLayout::Annotated}) {
            const char* name = StyleName(style);
            const int s = int(style);
            QTest::addRow("poetry sample, %s", name) << sample << s << QString() << false;
            QTest::addRow("poetry sample, %s, blocks of 7 bytes", name) << sample << s << "7" << false;
            QTest::addRow("poetry sample, %s, the shipped file", name) << sample << s << QString() << true;
            if (!corpus.isEmpty())
                QTest::addRow("corpus 100 KB, %s, blocks of 4099 bytes", name)
                    << corpus << s << "4099" << false;
            QTest::addRow("every character, %s", name) << every << s << QString() << false;
        }
        if (corpus.isEmpty())
            qInfo("no corpus (bench/make-corpus.sh builds it): the poetry sample stands in for it");
    }
    void sameAsTheWindow() {
        QFETCH(QByteArray, text);
        QFETCH(int, style);
        QFETCH(QString, blockSize);
        QFETCH(bool, shippedFile);
        WriteFile(Path("text.txt"), text);
        const AnsiString ansi = CodePage::Narrow(QString::fromUtf8(text));
        WriteFile(Path("text-gbk.txt"), Bytes(ansi));
        const AnsiString window = Walk(BuiltInDictionary(), ansi, TLayout(style));
        QByteArray windowUtf8;
        QVERIFY(WidenToUtf8(window, windowUtf8));

        QStringList options{"--style", StyleName(TLayout(style))};
        if (shippedFile)
            options << "--dictionary" << QStringLiteral(MORVANE_DICLIST);
        const QStringList environment{"MORVANE_CONVERT_BLOCK_SIZE=" + blockSize,
                                      "MORVANE_CONVERT_TELL_PASS=1"};
        const TRun utf8 = Run(folder.path(), options + QStringList{"text.txt"}, {}, environment);
        QCOMPARE(utf8.exitCode, 0);
        QCOMPARE(utf8.err, QByteArray("morvane-convert: one pass\n"));
        QVERIFY(utf8.out == windowUtf8); // not QCOMPARE: megabytes in a failure message
        const TRun gb =
            Run(folder.path(), options + QStringList{"--encoding", "gb18030", "-"}, Bytes(ansi), environment);
        QCOMPARE(gb.exitCode, 0);
        QVERIFY(gb.out == Bytes(window));
    }

    void walkForOtherDictionaries_data() {
        QTest::addColumn<std::vector<AnsiString>>("dictionary");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("onePass"); // in every style and encoding; otherwise the walk in some

        const QByteArray lines = "吧 好\n星期\n中 xa, ba; 好好\n";
        QTest::newRow("a one-byte key also changes the readings of other blocks")
            << GbkLines({"好hǎo", "吧ba", "aA"}) << lines << false;
        QTest::newRow("a key that comes twice") << GbkLines({"好hǎo", "中zhōng", "好hào"}) << lines << false;
        QTest::newRow("a reading that holds a later key")
            << GbkLines({"好hǎo中", "中zhōng"}) << lines << false;
        QTest::newRow("a reading that ends on a lead byte")
            << std::vector<AnsiString>{Gbk("好h") + "\xA8", Gbk("中zhōng")} << lines << false;
        QTest::newRow("a key of four bytes")
            << GbkLines({"𠀀ceshi", "好hǎo"}) << QByteArray("𠀀好 𠀀\n😀😀\n") << false;
        QTest::newRow("a key that is the half of four-byte codes")
            << std::vector<AnsiString>{AnsiString("\x81\x30x"), Gbk("好hǎo")} << QByteArray("好\u0080好\n")
            << false;
        QTest::newRow("no place to cut for a while: the block grows")
            << GbkLines({"aA", " SP", ",CO", "好hǎo"}) << QByteArray("a a a,a a 好好 好好a\n a") + lines
            << false;
        QTest::newRow("a key of four bytes across two characters")
            << std::vector<AnsiString>{AnsiString("\x82\x36\x95\x32x"), Gbk("好hǎo")}
            << QByteArray("𠀀𠀀\n好\n") << false;
        QTest::newRow("the straddle inside a reading, one pass")
            << GbkLines({"殡bìn", "琻jīn"}) << QByteArray("殡琻 殡殡琻\n琻\n") << true;
        QTest::newRow("a key alone and an empty line, one pass")
            << GbkLines({"好", "", "中zhōng"}) << QByteArray("好中 中好\n") << true;
    }
    void walkForOtherDictionaries() {
        QFETCH(std::vector<AnsiString>, dictionary);
        QFETCH(QByteArray, text);
        QFETCH(bool, onePass);
        WriteFile(Path("odd.txt"), Bytes(JoinLines(dictionary)));
        const AnsiString ansi = CodePage::Narrow(QString::fromUtf8(text));
        bool walked = false;
        const auto onePassTold = [&](const TRun& run) {
            const bool told = run.err.startsWith("morvane-convert: one pass");
            walked = walked || run.err.startsWith("morvane-convert: walk: ");
            return told;
        };
        for (const TLayout style : {TLayout::Plain, TLayout::Spaced, TLayout::Annotated}) {
            // The window loads the file: its lines, split again.
            const AnsiString window = Walk(AnsiText::SplitLines(JoinLines(dictionary)), ansi, style);
            const QStringList options{"--dictionary", "odd.txt", "--style", StyleName(style)};
            for (const char* blockSize : {"3", "1048576"}) {
                const QStringList environment{QStringLiteral("MORVANE_CONVERT_BLOCK_SIZE=") + blockSize,
                                              "MORVANE_CONVERT_TELL_PASS=1"};
                const TRun gb = Run(folder.path(), options + QStringList{"--encoding", "gb18030"},
                                    Bytes(ansi), environment);
                QCOMPARE(gb.exitCode, 0);
                QVERIFY(onePassTold(gb) || !onePass);
                QCOMPARE(Hex(Ansi(gb.out)), Hex(window));

                const TRun utf8 = Run(folder.path(), options, text, environment);
                QVERIFY(onePassTold(utf8) || !onePass);
                QByteArray windowUtf8;
                if (WidenToUtf8(window, windowUtf8)) {
                    QCOMPARE(utf8.exitCode, 0);
                    QCOMPARE(utf8.out, windowUtf8);
                } else {
                    // The window would show escaped bytes; UTF-8 cannot carry them.
                    QCOMPARE(utf8.exitCode, 1);
                    QCOMPARE(utf8.out, QByteArray());
                    QVERIFY2(utf8.err.contains("which UTF-8 cannot carry; nothing written for this file"),
                             utf8.err.constData());
                }
            }
        }
        QCOMPARE(walked, !onePass); // the rows meant for the walk do reach it
    }

    // ---- Tone forms and HTML ruby

    void tonesAndRuby_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray ruby = "<ruby>绿<rt>lǜ</rt></ruby><ruby>好<rt>hǎo</rt></ruby><ruby>的<rt>de</rt></ruby>"
                                " &lt;a href=&quot;x&quot;&gt;&amp;<br>\r\n<ruby>中<rt>zhōng</rt></ruby>\u00e9";
        QTest::newRow("numbers, plain") << QStringList{"--tones", "numbers", "--style", "plain"}
                                        << QByteArray("lv4hao3de <a href=\"x\">&\r\nzhong1é");
        QTest::newRow("numbers, annotated")
            << QStringList{"--tones=numbers", "--style=annotated"}
            << QByteArray(" 绿(lv4)  好(hao3)  的(de)  <a href=\"x\">&\r\n 中(zhong1) é");
        QTest::newRow("none, spaced") << QStringList{"--tones", "none"}
                                      << QByteArray(" lv  hao  de  <a href=\"x\">&\r\n zhong é");
        QTest::newRow("marks, ruby") << QStringList{"--style", "ruby"} << ruby;
        QTest::newRow("numbers, ruby")
            << QStringList{"--style", "ruby", "--tones", "numbers"}
            << QByteArray(ruby).replace("lǜ", "lv4").replace("hǎo", "hao3").replace("zhōng", "zhong1");
    }
    void tonesAndRuby() {
        // Every combination in both encodings, in blocks that cut characters and the escapes' places, with
        // the one pass and with the walk (a dictionary with a one-byte key, which the walk needs).
        QFETCH(QStringList, options);
        QFETCH(QByteArray, expected);
        const QByteArray text = "绿好的 <a href=\"x\">&\r\n中\u00e9";
        AnsiString odd = Ansi(ReadFile(QStringLiteral(MORVANE_DICLIST)));
        odd += "\r\n~tilde";
        WriteFile(Path("odd.txt"), Bytes(odd));
        const QByteArray expectedGb = Bytes(CodePage::Narrow(QString::fromUtf8(expected)));
        for (const bool walk : {false, true}) {
            const QStringList dictionary = walk ? QStringList{"--dictionary", "odd.txt"} : QStringList{};
            for (const char* blockSize : {"1", "1048576"}) {
                const QStringList environment{QStringLiteral("MORVANE_CONVERT_BLOCK_SIZE=") + blockSize};
                const TRun utf8 = Run(folder.path(), options + dictionary, text, environment);
                QCOMPARE(utf8.err, QByteArray());
                QCOMPARE(utf8.out, expected);
                const TRun gb = Run(folder.path(), options + dictionary + QStringList{"--encoding", "gb18030"},
                                    Bytes(CodePage::Narrow(QString::fromUtf8(text))), environment);
                QCOMPARE(gb.exitCode, 0);
                QCOMPARE(Hex(Ansi(gb.out)), Hex(Ansi(expectedGb)));
            }
        }
    }

    // ---- Readings from words

    void wordsChangeReadingsOnly_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("blockSize"); // empty: the program's own
        const QByteArray sample = ReadFile(QStringLiteral(MORVANE_TEST_DATA "/poetry-sample.txt"));
        QTest::newRow("poetry sample") << sample << QString();
        QTest::newRow("poetry sample, blocks of 7 bytes") << sample << QStringLiteral("7");
        QTest::newRow("every character") << EveryCharacter(64).toUtf8() << QString();
        QTest::newRow("every character, blocks of 4099 bytes") << EveryCharacter(64).toUtf8() << QStringLiteral("4099");
    }
    void wordsChangeReadingsOnly() {
        // With a word table whose readings are the dictionary's own, and without the context rules,
        // --words segments the text but must give the output a character at a time, byte for byte:
        // everything but the readings of words is the conversion a character at a time, in every style,
        // both encodings and any cut of blocks.
        QFETCH(QByteArray, text);
        QFETCH(QString, blockSize);
        const TDictionary dictionary = TDictionary::FromText(TDictionary::BuiltInText());
        QByteArray table;
        const QByteArray words = ReadFile(QString::fromStdString(TWordDictionary::DefaultPath()));
        QVERIFY(words.size() > 1000000);
        for (const QByteArray& line : words.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (line.startsWith('#') || fields.size() != 3)
                continue;
            QByteArrayList readings;
            const AnsiString word = CodePage::Narrow(QString::fromUtf8(fields[0]));
            for (std::size_t i = 0; i + 1 < word.size(); i += 2) {
                const AnsiString* reading = dictionary.ReadingOf(static_cast<unsigned char>(word[i]),
                                                                 static_cast<unsigned char>(word[i + 1]));
                QVERIFY(reading);
                readings << CodePage::Widen(*reading).toUtf8();
            }
            // A syllable without a vowel (呣 m) is no word table reading: such a word is read a character
            // at a time, with the same readings.
            const bool vowels = std::all_of(readings.begin(), readings.end(), [](const QByteArray& syllable) {
                return QString::fromUtf8(syllable).contains(QRegularExpression(QStringLiteral("[aeiouüāáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ]")));
            });
            table += fields[0] + '\t' + fields[1] + '\t' + (vowels ? readings.join(' ') : QByteArray()) + '\n';
        }
        WriteFile(Path("same-readings.txt"), table);
        WriteFile(Path("text.txt"), text);
        WriteFile(Path("text-gb.txt"), Bytes(CodePage::Narrow(QString::fromUtf8(text))));
        const QStringList environment{"MORVANE_CONVERT_BLOCK_SIZE=" + blockSize,
                                      "MORVANE_CONVERT_NO_CONTEXT_RULES=1"};
        for (const char* style : {"plain", "spaced", "annotated", "ruby"}) {
            for (const char* file : {"text.txt", "text-gb.txt"}) {
                const QStringList options{"--style", style, "--encoding",
                                          QString::fromLatin1(file).contains("gb") ? "gb18030" : "utf-8", file};
                const TRun one = Run(folder.path(), options, {}, environment);
                const QStringList table{"--words", "--word-table", "same-readings.txt"};
                const TRun words = Run(folder.path(), options + table + QStringList{"--no-context-model"}, {}, environment);
                QCOMPARE(one.exitCode, 0);
                QCOMPARE(words.err, QByteArray());
                QCOMPARE(words.exitCode, 0);
                QVERIFY2(words.out == one.out, style);
                if (std::string_view(style) == "annotated") {
                    // The context model changes readings only: without them, the text is the same.
                    const TRun model = Run(folder.path(), options + table, {}, environment);
                    QCOMPARE(model.exitCode, 0);
                    const auto withoutReadings = [&](const QByteArray& out) {
                        const QString text = QString::fromLatin1(file).contains("gb") ? CodePage::Widen(Ansi(out)) : QString::fromUtf8(out);
                        return QString(text).replace(QRegularExpression(QStringLiteral("\\([^()]*\\)")), QStringLiteral("()"));
                    };
                    QVERIFY(model.out != one.out);
                    QCOMPARE(withoutReadings(model.out), withoutReadings(one.out));
                }
            }
        }
    }

    void wordsReadLongRunsAsAWhole() {
        // A run of 800,000 characters, longer than the word mode converts at once, and a block size that
        // cuts it anywhere: 银行 throughout, never xíng, in both encodings alike.
        const QString text = QStringLiteral("的") + QStringLiteral("银行").repeated(400000) + QStringLiteral("\n");
        WriteFile(Path("long.txt"), text.toUtf8());
        WriteFile(Path("long-gb.txt"), Bytes(CodePage::Narrow(text)));
        const TRun utf8 = Run(folder.path(), {"--words", "--style=plain", "--tones=numbers", "long.txt"}, {},
                              {"MORVANE_CONVERT_BLOCK_SIZE=99991"});
        const TRun gb = Run(folder.path(), {"--words", "--style=plain", "--tones=numbers", "--encoding=gb18030", "long-gb.txt"});
        QCOMPARE(utf8.exitCode, 0);
        QCOMPARE(gb.exitCode, 0);
        const QByteArray expected = "de" + QByteArray("yin2hang2").repeated(400000) + "\n";
        QVERIFY(utf8.out == expected);
        QVERIFY(gb.out == expected);
    }

    void formsForTeaching_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // or, for exit status 1, a part of the message
        QTest::newRow("sandhi, a character at a time") << QStringList{"--sandhi"} << "一个不对，第一"
                                                       << 0 << " yí  gè  bú  duì ， dì  yī ";
        QTest::newRow("sandhi with words, numbers")
            << QStringList{"--sandhi", "--words", "--tones=numbers", "--style=plain"} << "一天不好一样" << 0
            << "yi4tian1bu4hao3yi2yang4";
        QTest::newRow("zhuyin, annotated") << QStringList{"--script", "zhuyin", "--style=annotated"} << "好的"
                                           << 0 << " 好(ㄏㄠˇ)  的(˙ㄉㄜ) ";
        QTest::newRow("zhuyin with words") << QStringList{"--script=zhuyin", "--words"} << "银行" << 0
                                           << " ㄧㄣˊ  ㄏㄤˊ ";
        QTest::newRow("letters") << QStringList{"--style=letters"} << "中国人abc\n" << 0 << "zgrabc\n";
        QTest::newRow("the user's list from the config folder")
            << QStringList{"--words"} << "翟让" << 0 << " zhái  ràng ";
        QTest::newRow("the user's list left out") << QStringList{"--words", "--no-user-words", "--no-context-model"} << "翟让" << 0
                                                  << " dí  ràng ";
        QTest::newRow("a list named, tone numbers") << QStringList{"--words", "--user-words", "other.txt"}
                                                    << "行长翟" << 0 << " xíng  zhǎng  dí ";
        QTest::newRow("a bad list: file and line") << QStringList{"--words", "--user-words", "bad.txt"} << "翟" << 1
                                                   << "bad.txt: line 2: the word has 2 characters but 1 syllables";
        QTest::newRow("a missing list named") << QStringList{"--words", "--user-words", "none.txt"} << "翟" << 1
                                              << "none.txt: cannot read the word list";
        QTest::newRow("the character mode leaves the list out") << QStringList{} << "翟" << 0 << " dí ";
        QTest::newRow("unknown script") << QStringList{"--script=latin"} << "" << 2 << "unknown script 'latin'";
    }
    void formsForTeaching() {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QDir(folder.path()).mkpath(QStringLiteral("config/morvane"));
        WriteFile(Path("config/morvane/words.txt"), "翟\tzhái\n");
        WriteFile(Path("other.txt"), "# mine\n行长\txing2 zhang3\n");
        WriteFile(Path("bad.txt"), "# mine\n行长\txíng\n");
        const QStringList environment{"XDG_CONFIG_HOME=" + Path("config")};
        for (const bool gb : {false, true}) {
            const QByteArray input = gb ? Bytes(CodePage::Narrow(text)) : text.toUtf8();
            const TRun run = Run(folder.path(), args + (gb ? QStringList{"--encoding=gb18030"} : QStringList{}), input,
                                 environment);
            QCOMPARE(run.exitCode, exitCode);
            if (exitCode == 0) {
                QCOMPARE(gb ? CodePage::Widen(Ansi(run.out)) : QString::fromUtf8(run.out), out);
                QCOMPARE(run.err, QByteArray());
            } else {
                QVERIFY2(run.err.contains(out.toUtf8()), run.err.constData());
            }
        }
    }

    void compiledReadingsThatCannotBeUsed_data() {
        QTest::addColumn<QByteArray>("readings"); // "shipped", or the file's content ("" for none)
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out"); // or the error's end
        QTest::newRow("shipped") << QByteArray("shipped") << QStringList{"--words"} << 0 << QByteArray(" yín  háng \n");
        QTest::newRow("missing") << QByteArray() << QStringList{"--words"} << 1
                                 << QByteArray("readings.bin: cannot read the compiled readings: No such file or directory\n");
        QTest::newRow("foreign") << QByteArray("GIF89a").leftJustified(100, '\0') << QStringList{"--words"} << 1
                                 << QByteArray("readings.bin: not compiled readings: the file does not begin with their magic number\n");
        QTest::newRow("not needed: a table in text, without the model")
            << QByteArray() << QStringList{"--words", "--no-context-model", "--word-table", "table.txt"} << 0
            << QByteArray(" yín  xíng \n");
        QTest::newRow("the model is still read from it")
            << QByteArray() << QStringList{"--words", "--word-table", "table.txt"} << 1
            << QByteArray("readings.bin: cannot read the compiled readings: No such file or directory\n");
    }
    void compiledReadingsThatCannotBeUsed() {
        // The program as installed, bin/ beside share/morvane/, with compiled readings that are whole,
        // missing or foreign.
        QFETCH(QByteArray, readings);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QTemporaryDir folder;
        const QString bin = folder.path() + QStringLiteral("/bin"), share = folder.path() + QStringLiteral("/share/morvane");
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(share));
        QVERIFY(QFile::copy(kConvert, bin + QStringLiteral("/morvane-convert")));
        const QString shipped = QFileInfo(kConvert).absolutePath() + QStringLiteral("/../share/morvane/readings.bin");
        if (readings == "shipped")
            QVERIFY(QFile::copy(shipped, share + QStringLiteral("/readings.bin")));
        else if (!readings.isEmpty())
            WriteFile(share + QStringLiteral("/readings.bin"), readings);
        WriteFile(folder.path() + QStringLiteral("/table.txt"), "银杏\t5\tyín xìng\n");
        const TRun run = Run(folder.path(), options, "银行\n", {}, bin + QStringLiteral("/morvane-convert"));
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(run.out, out);
        } else {
            QVERIFY2(run.err.endsWith(out), run.err.constData());
            QVERIFY2(run.err.contains(share.toUtf8()), run.err.constData());
        }
    }

    void wordsReadPolyphonesInBothEncodings() {
        const QByteArray text = "他在银行工作，行走在长江边。\r\n睡觉了吗？";
        const QByteArray expected = "tā zài yín háng gōng zuò ， xíng zǒu zài cháng jiāng biān 。\r\n"
                                    "shuì jiào le ma ？";
        const TRun utf8 = Run(folder.path(), {"--words", "--style=plain"}, text);
        QCOMPARE(utf8.exitCode, 0);
        QCOMPARE(QString::fromUtf8(utf8.out).remove(u' '), QString::fromUtf8(expected).remove(u' '));
        const TRun gb = Run(folder.path(), {"--words", "--style=plain", "--encoding=gb18030", "--tones=numbers"},
                            Bytes(CodePage::Narrow(QString::fromUtf8(text))));
        QCOMPARE(gb.exitCode, 0);
        QVERIFY2(gb.out.contains("yin2hang2") && gb.out.contains("xing2zou3") && gb.out.contains("shui4jiao4le"),
                 gb.out.constData());
        const TRun missing = Run(folder.path(), {"--words", "--word-table", "no-such-table.txt"}, text);
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.out, QByteArray());
        QVERIFY2(missing.err.contains("no-such-table.txt: cannot read the word table"), missing.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
