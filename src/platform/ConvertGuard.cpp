#include "ConvertGuard.h"

#include "Dialogs.h"
#include "Memo.h"

#include <QElapsedTimer>
#include <QWidget>

#include <exception>
#include <utility>

TConvertGuard::TConvertGuard(QWidget& window, TMemo& output) : window(window), output(output) {
    Events::Intercept(&window, QEvent::Close, [this](QEvent* event) {
        if (runs == 0)
            return false;
        closeHeld = true;
        event->ignore();
        return true;
    });
}

void TConvertGuard::Run(const std::function<void()>& convert) {
    if (runs == 0)
        pacer.Begin();
    ++runs;
    std::exception_ptr error;
    try {
        convert();
    } catch (...) {
        error = std::current_exception();
    }
    if (--runs > 0) {
        // A Convert inside another one's round of events: the outer one finishes the output and the close.
        if (error)
            Dialogs::StandardReport(error);
        return;
    }
    // The last Convert is over: the output box catches up, and a close held meanwhile is carried out,
    // whatever went wrong (an output too large for the memory left, say), after the error's report.
    try {
        output.CatchUp(pacer);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    const bool closing = std::exchange(closeHeld, false);
    if (error)
        Dialogs::StandardReport(error);
    if (closing)
        window.close();
}

void TConvertGuard::SetOutput(AnsiString text) {
    if (output.Holds(text))
        return;
    if (runs > 0 && (output.Behind() || text.size() > TMemo::kFillPiece))
        output.SetBytesLater(std::move(text));
    else
        output.SetBytes(std::move(text), pacer);
}

AnsiString TConvertGuard::Read(TMemo& box) {
    QElapsedTimer clock;
    clock.start();
    AnsiString text = box.Bytes();
    pacer.AddCost(clock.elapsed());
    return text;
}
