// The program itself, started as a user starts it: its entry (the title, FormCreate before the window
// shows, an error box before the window, exit status 0 when the window is closed) and starts that run
// at the same moment. Each start runs on Qt's offscreen platform and tells what it shows through
// MORVANE_TEST_QUIT_AFTER_MS (src/Morvane.cpp), which also closes it as a user would.
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

/// Longer than any start takes, even under the sanitizers; a start that hangs fails here.
constexpr int kLimitMs = 60000;

const QString kWindowTitle = QStringLiteral("墨韵通V1.0 20061223 FOR：Windows XP 2000 2003");

/// The line of a window that opens with the list of count items, and with no list.
QString WindowLine(int count) {
    return QStringLiteral("window \"%1\" shows \"汉字拼音库：共%2条\" and %2 dictionary items")
        .arg(kWindowTitle)
        .arg(count);
}
const QString kEmptyWindowLine =
    QStringLiteral("window \"%1\" shows \"汉字拼音库：\" and 0 dictionary items").arg(kWindowTitle);

QByteArray ShippedDictionary() {
    return ReadFile(QStringLiteral(MORVANE_DICLIST));
}

int ShippedLines() {
    return int(ShippedDictionary().count("\r\n")) + 1;
}

/// Starts the program with the per-user state folder in state and HOME beside it.
std::unique_ptr<QProcess> Launch(const QString& state) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    env.insert(QStringLiteral("HOME"), state);
    env.insert(QStringLiteral("MORVANE_TEST_QUIT_AFTER_MS"), QStringLiteral("50"));
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(MORVANE_PROGRAM), {});
    return process;
}

struct TStart {
    bool ended = false; ///< normally, within the limit
    int exitCode = -1;
    QStringList lines; ///< what it told, without the "[start] " of each line
};

/// Waits for a start to end, killing it at the limit.
TStart Finish(QProcess& process) {
    TStart start;
    start.ended = process.waitForFinished(kLimitMs) && process.exitStatus() == QProcess::NormalExit;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    start.exitCode = process.exitCode();
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split(u'\n'))
        if (line.startsWith(QStringLiteral("[start] ")))
            start.lines << line.mid(8);
    return start;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void startListsTheDictionaryAndEndsWhenTheWindowCloses() {
        QTemporaryDir state;
        auto process = Launch(state.path());
        const TStart start = Finish(*process);
        QVERIFY(start.ended);
        QCOMPARE(start.exitCode, 0);
        // The list is there when the window shows: FormCreate ran before.
        QCOMPARE(start.lines.join(u'\n'), WindowLine(ShippedLines()));
        QCOMPARE(ReadFile(state.path() + QStringLiteral("/morvane/diclist.txt")), ShippedDictionary());
    }

    void failedStepShowsItsBoxBeforeTheWindow_data() {
        // Each way to break the start ($S: the state folder), and the box it shows.
        QTest::addColumn<std::function<void(const QString&)>>("breakIt");
        QTest::addColumn<QString>("message");
        using Setup = std::function<void(const QString&)>;
        QTest::newRow("state folder is a file") << Setup([](const QString& state) { WriteFile(state, "x"); })
                                                << "Cannot create folder \"$S/morvane\". Not a directory.";
        QTest::newRow("dictionary path is a folder")
            << Setup([](const QString& state) { QVERIFY(QDir().mkpath(state + "/morvane/diclist.txt")); })
            << "Cannot create file \"$S/morvane/diclist.txt\". Is a directory.";
        QTest::newRow("dictionary path is a named pipe") << Setup([](const QString& state) {
            QVERIFY(QDir().mkpath(state + "/morvane"));
            QCOMPARE(::mkfifo(QFile::encodeName(state + "/morvane/diclist.txt").constData(), 0600), 0);
        }) << "Cannot create file \"$S/morvane/diclist.txt\". Is a named pipe.";
    }
    void failedStepShowsItsBoxBeforeTheWindow() {
        QFETCH(std::function<void(const QString&)>, breakIt);
        QFETCH(QString, message);
        QTemporaryDir home;
        const QString state = home.filePath(QStringLiteral("state"));
        breakIt(state);
        auto process = Launch(state);
        const TStart start = Finish(*process);
        QVERIFY2(start.ended, "the start did not end");
        QCOMPARE(start.exitCode, 0);
        // The box has the program's title, and the window opens after it, without a list.
        QCOMPARE(start.lines.join(u'\n'), "box \"墨韵通\" before the window: " +
                                              QString(message).replace(QStringLiteral("$S"), state) + u'\n' +
                                              kEmptyWindowLine);
    }

    void simultaneousStartsAllListTheDictionary() {
        // The first round writes a new file, the second replaces it.
        QTemporaryDir state;
        for (int round = 0; round < 2; ++round) {
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int i = 0; i < 6; ++i)
                processes.push_back(Launch(state.path()));
            std::vector<TStart> starts;
            for (const auto& process : processes)
                starts.push_back(Finish(*process));
            for (const TStart& start : starts) {
                QVERIFY(start.ended);
                QCOMPARE(start.exitCode, 0);
                QCOMPARE(start.lines.join(u'\n'), WindowLine(ShippedLines()));
            }
            QCOMPARE(ReadFile(state.path() + QStringLiteral("/morvane/diclist.txt")), ShippedDictionary());
        }
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
