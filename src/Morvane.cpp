// The program's entry: the picture kinds, the application and its title, the main window Form1 with
// its creation handler, and the event loop until Form1 is closed.
//
// For tests of the start-up only, MORVANE_TEST_QUIT_AFTER_MS=N makes the program tell on standard error
// what its start shows, and end as a user ends it (TStartReport).
#include "Unit1.h"

#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/JpegImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

/// The start-up as a test sees it. Each line on standard error starts with "[start] ". When Form1
/// shows: `window "TITLE" shows "HEADING" and N dictionary items`, the dictionary page's heading and
/// list as FormCreate left them. Every N ms, a message box that is open is told, `box "CAPTION" before
/// the window: TEXT` (or "over the window"), and closed with its OK button; with no box open and Form1
/// shown, Form1 is closed, so the program ends through the same path as a click on the window's close.
class TStartReport : public QObject {
public:
    static std::unique_ptr<TStartReport> FromEnvironment(const std::unique_ptr<TForm1>& form) {
        bool set = false;
        const int ms = qEnvironmentVariableIntValue("MORVANE_TEST_QUIT_AFTER_MS", &set);
        return set && ms > 0 ? std::make_unique<TStartReport>(form, ms) : nullptr;
    }

    TStartReport(const std::unique_ptr<TForm1>& form, int ms) : form(form) {
        qApp->installEventFilter(this);
        startTimer(ms);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && form && watched == form.get())
            Tell(QStringLiteral("window \"%1\" shows \"%2\" and %3 dictionary items")
                     .arg(form->windowTitle(), form->GroupBox1->title())
                     .arg(form->ListBoxdic->count()));
        return false;
    }

    void timerEvent(QTimerEvent*) override {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Tell(QStringLiteral("box \"%1\" %2 the window: %3")
                     .arg(box->windowTitle(),
                          form && form->isVisible() ? QStringLiteral("over") : QStringLiteral("before"),
                          box->text()));
            box->button(QMessageBox::Ok)->click();
        } else if (form && form->isVisible()) {
            form->close();
        }
    }

private:
    static void Tell(const QString& line) {
        std::fputs(("[start] " + line + u'\n').toUtf8().constData(), stderr);
        std::fflush(stderr);
    }

    const std::unique_ptr<TForm1>& form;
};

} // namespace

int main(int argc, char* argv[]) {
    JpegImage::Register();
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("morvane"));
    application.setDesktopFileName(QStringLiteral("io.github.morvane.Morvane"));
    Dialogs::SetApplicationTitle(QStringLiteral("墨韵通"));

    std::unique_ptr<TForm1> Form1;
    const auto report = TStartReport::FromEnvironment(Form1);
    try {
        Form1 = std::make_unique<TForm1>();
    } catch (...) {
        Dialogs::StandardReport(std::current_exception());
        return 1;
    }
    Events::Guarded([&] { Form1->FormCreate(); })();

    Form1->show();
    return application.exec();
}
