// The protocol of the window's Convert, the same for the walk and for the conversion by words.
#pragma once

#include "Events.h"

#include "text/AnsiText.h"

#include <functional>

class QWidget;
class TMemo;

/// Runs the window's Convert and keeps what holds across the Converts that run inside one another: the
/// walk hands events over between its entries, so a second Convert, a click on the close button and
/// the window's repaints all run inside it. The guard counts the Converts under way and paces their
/// rounds of events; a large output waits in the output box's byte copy until the last Convert ends. Then,
/// however it ended, the output box shows what waited, an error goes to the standard report, and a close
/// of the window asked for meanwhile is carried out.
class TConvertGuard {
public:
    /// A guard for the Convert of window, whose result goes into output. While a Convert runs, a close
    /// of window waits for it.
    TConvertGuard(QWidget& window, TMemo& output);

    /// Runs convert as one Convert. An error that escapes a Convert run inside another is reported at
    /// once; the outermost one's is reported after the output box has caught up.
    void Run(const std::function<void()>& convert);

    /// Puts text into the output box. While a Convert runs, a large text (and any text once one waits)
    /// goes into the box's byte copy only, and into the box when the last Convert ends.
    void SetOutput(AnsiString text);
    /// The text of a box; the time it takes counts as a cost of the last round of events.
    AnsiString Read(TMemo& box);

    /// Whether a round of events is due, and the round itself (IConvertForm's MessagesDue and
    /// ProcessMessages).
    bool MessagesDue() { return pacer.Due(); }
    void ProcessMessages() { pacer.ProcessMessages(); }

private:
    QWidget& window;
    TMemo& output;
    Events::TPacer pacer;
    int runs = 0;           // Converts under way, nested ones included
    bool closeHeld = false; // a close of the window that waits for the last Convert to end
};
