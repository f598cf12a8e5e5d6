// The memo control: a plain-text box that holds the program's text, and whose large texts go in piece
// by piece.
#pragma once

#include "text/AnsiText.h"

#include <QPlainTextEdit>

namespace Events {
class TPacer;
}

/// A plain-text box like Qt's, but a large text pasted or dropped into it goes in piece by piece, cut
/// after line ends, with the window repainting in between (input waits until the text is in). Qt inserts
/// a pasted text in one go, which holds the window still for half a minute on 100 MB. The result, the
/// cursor and the single undo step are those of Qt's own paste. A text too large for the memory left is
/// not pasted, and an error box says so.
///
/// The box gives back every character as it went in, when read and when copied out: Qt's text document
/// starts a new block at a paragraph separator (U+2029) and at U+FDD0 and U+FDD1, which the box keeps as
/// the state of the block it starts.
///
/// The program reads and sets the box's text as bytes (Bytes, SetBytes): code page 936 text whose lines
/// end in CR LF, as the box holds them with LF. A byte copy stands beside the box, narrowed again only
/// after the box changed, and a large text set goes in piece by piece too.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    /// Texts longer than this many UTF-16 units are pasted piece by piece.
    static constexpr qsizetype kPastePiece = 65536;
    /// Texts longer than this many bytes are set piece by piece.
    static constexpr std::size_t kFillPiece = 65536;

    explicit TMemo(QWidget* parent = nullptr);

    /// The box's text in the program's bytes.
    const AnsiString& Bytes();
    /// Whether the box holds text, as Bytes would give it, without narrowing the box again.
    bool Holds(const AnsiString& text) const { return !stale && text == bytes; }

    /// Puts text into the box. A large one goes in piece by piece, each piece widened on its own and cut
    /// at a line end, with the window repainting in between (pacer's rounds without input); a text set
    /// during the fill takes the box over. Like setPlainText, it leaves nothing to undo.
    void SetBytes(AnsiString text, Events::TPacer& pacer);
    /// Keeps text as the box's bytes but shows it only at CatchUp; the box is read-only meanwhile, so
    /// what it shows is never edited.
    void SetBytesLater(AnsiString text);
    /// Whether a text waits for CatchUp.
    bool Behind() const { return behind; }
    /// Shows the text that waited, if any.
    void CatchUp(Events::TPacer& pacer);

    /// Throws std::bad_alloc when the memory that a box's text document takes for a text of so many
    /// UTF-16 units and lines cannot be had. Qt's text document does not survive running out of memory
    /// while it grows, so a large text is measured against what the system grants before it goes in.
    static void EnsureRoomFor(qsizetype units, qsizetype lines);
    /// For tests: EnsureRoomFor refuses anything past this many bytes (0: only the system's limits).
    static inline std::size_t memoryLimitForTests = 0;

    /// The text between two positions of the box, every character as it went in: Qt's own plain text
    /// turns a no-break space into a space and line and paragraph separators into line ends.
    QString TextBetween(int start, int end) const;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    AnsiString bytes;         // the byte copy of the box's text
    bool stale = true;        // the box changed since the copy was made
    int setting = 0;          // SetBytes calls under way
    int generation = 0;       // counts the texts set, so that a fill sees when a later one took over
    bool behind = false;      // the box waits for CatchUp to show bytes
    bool wasReadOnly = false; // the box's state before it waited
};
