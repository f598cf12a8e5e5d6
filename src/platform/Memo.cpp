#include "Memo.h"

#include "Dialogs.h"
#include "Events.h"

#include "text/CodePage.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace {

/// The end of the piece of text that starts at from: right after a line end at most piece units on, or
/// else there, but never inside a surrogate pair or between CR and LF (Qt reads CR LF as one line end).
qsizetype PieceEnd(const QString& text, qsizetype from, qsizetype piece) {
    if (text.size() - from <= piece)
        return text.size();
    const qsizetype lineEnd = text.lastIndexOf(u'\n', from + piece - 1);
    if (lineEnd >= from + piece / 4)
        return lineEnd + 1;
    qsizetype to = from + piece;
    if (text[to - 1].isHighSurrogate() || (text[to - 1] == u'\r' && text[to] == u'\n'))
        ++to;
    return to;
}

/// The end of the piece of bytes that starts at from and goes into the box next: right after a line end
/// at most piece bytes on, or else on the last character boundary there. A piece never ends between CR
/// and LF, so each piece changes its line ends and widens as the whole text would.
std::size_t PieceEnd(std::string_view text, std::size_t from, std::size_t piece) {
    if (text.size() - from <= piece)
        return text.size();
    const std::size_t lineEnd = text.rfind('\n', from + piece - 1);
    if (lineEnd != std::string_view::npos && lineEnd >= from + piece / 4)
        return lineEnd + 1;
    std::size_t to = from;
    while (to < from + piece)
        to += AnsiText::FirstChar(text.substr(to, 4)).size();
    if (text[to - 1] == '\r' && to < text.size() && text[to] == '\n')
        ++to;
    return to;
}

/// The box keeps lines as LF; the program's text has CR LF between lines. Line ends are single bytes
/// that no multi-byte code contains, so they are changed in the bytes, in one pass.
QString ToBoxText(std::string_view bytes) {
    AnsiString lf;
    lf.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n')
            lf.push_back(bytes[i]);
    return CodePage::Widen(lf);
}

AnsiString FromBoxText(const QString& text) {
    const AnsiString lf = CodePage::Narrow(text);
    AnsiString crlf;
    crlf.reserve(lf.size() + lf.size() / 16);
    for (const char c : lf) {
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    return crlf;
}

/// Characters at which Qt's text document starts a new block when they go in; the block keeps which one.
bool IsKeptSeparator(char16_t c) {
    return c == QChar::ParagraphSeparator || c == 0xFDD0 || c == 0xFDD1;
}

/// Inserts text at cursor as insertText does, but a kept separator becomes the state of the block that it
/// starts.
void InsertKeeping(QTextCursor& cursor, QStringView text) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsKeptSeparator(text[i].unicode()))
            continue;
        cursor.insertText(text.mid(from, i - from).toString());
        cursor.insertBlock();
        cursor.block().setUserState(text[i].unicode());
        from = i + 1;
    }
    cursor.insertText(text.mid(from).toString());
}

bool HasKeptSeparator(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsKeptSeparator(c.unicode()); });
}

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] { stale = setting == 0; });
}

QString TMemo::TextBetween(int start, int end) const {
    QTextCursor range(document());
    range.setPosition(start);
    range.setPosition(end, QTextCursor::KeepAnchor);
    // The raw text has a paragraph separator between blocks and every other character as it is.
    QString text = range.selectedText();
    QChar* const chars = text.data();
    for (QTextBlock block = document()->findBlock(range.selectionStart()).next();
         block.isValid() && block.position() <= range.selectionEnd(); block = block.next()) {
        const int at = block.position() - 1 - range.selectionStart();
        const int state = block.userState();
        chars[at] = IsKeptSeparator(char16_t(state)) && state >= 0 ? QChar(char16_t(state)) : QChar(u'\n');
    }
    return text;
}

QMimeData* TMemo::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

const AnsiString& TMemo::Bytes() {
    if (stale) {
        bytes = FromBoxText(TextBetween(0, document()->characterCount() - 1));
        stale = false;
    }
    return bytes;
}

void TMemo::SetBytesLater(AnsiString text) {
    if (!behind) {
        behind = true;
        wasReadOnly = isReadOnly();
        setReadOnly(true);
    }
    ++generation;
    bytes = std::move(text);
    stale = false;
}

void TMemo::CatchUp(Events::TPacer& pacer) {
    if (!behind)
        return;
    behind = false;
    setReadOnly(wasReadOnly);
    AnsiString text = std::move(bytes);
    stale = true;
    SetBytes(std::move(text), pacer);
}

void TMemo::SetBytes(AnsiString text, Events::TPacer& pacer) {
    const int mine = ++generation;
    ++setting;
    const bool readOnly = isReadOnly();
    try {
        if (const QString wide = text.size() <= kFillPiece ? ToBoxText(text) : QString();
            text.size() <= kFillPiece && !HasKeptSeparator(wide)) {
            setPlainText(wide);
        } else if (text.size() <= kFillPiece) {
            setUndoRedoEnabled(false);
            clear();
            QTextCursor end(document());
            InsertKeeping(end, wide);
            setUndoRedoEnabled(true);
            moveCursor(QTextCursor::Start);
        } else {
            // Setting a megabyte takes a tenth of a second, so a large text goes in piece by piece; input
            // waits until the box is full.
            setReadOnly(true);
            setUndoRedoEnabled(false);
            clear();
            EnsureRoomFor(qsizetype(text.size()), std::count(text.begin(), text.end(), '\n'));
            pacer.Begin();
            QTextCursor end(document());
            for (std::size_t from = 0; from < text.size();) {
                const std::size_t to = PieceEnd(text, from, kFillPiece);
                end.movePosition(QTextCursor::End);
                InsertKeeping(end, ToBoxText(std::string_view(text).substr(from, to - from)));
                from = to;
                if (from < text.size() && pacer.Due()) {
                    pacer.ProcessMessagesButInput();
                    if (mine != generation)
                        break; // a later text took the box over
                }
            }
            setUndoRedoEnabled(true);
            setReadOnly(readOnly);
            moveCursor(QTextCursor::Start);
        }
    } catch (...) {
        setUndoRedoEnabled(true);
        setReadOnly(readOnly);
        --setting;
        stale = true;
        throw;
    }
    --setting;
    if (mine == generation) {
        bytes = std::move(text);
        stale = false;
    }
}

void TMemo::EnsureRoomFor(qsizetype units, qsizetype lines) {
    // Measured with Qt 6.4 on a 20 MB paste: about 150 bytes a line (a text block each) and 2 a UTF-16
    // unit, both in arrays that grow by doubling and are, while they move, there twice over. Counted
    // with a margin (found under address-space limits from 1.5 to 7 GB with a 100 MB paste and its
    // Convert: every limit either converted or said "Out of memory"), and room for the rest of the
    // window's work around it.
    constexpr std::size_t kBytesPerUnit = 6;
    constexpr std::size_t kBytesPerLine = 500;
    constexpr std::size_t kHeadroom = std::size_t(64) << 20;
    const std::size_t bytes = std::size_t(std::max<qsizetype>(units, 0)) * kBytesPerUnit +
                              std::size_t(std::max<qsizetype>(lines, 0)) * kBytesPerLine + kHeadroom;
    if (memoryLimitForTests != 0 && bytes > memoryLimitForTests)
        throw std::bad_alloc();
    // Mapped and unmapped at once, outside the heap: a mapping that the system grants counts against
    // the same limits (address space, overcommit) as the document's own allocations will.
    void* probe = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        throw std::bad_alloc();
    ::munmap(probe, bytes);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Errors stop here: this runs inside Qt's handling of a key, a menu or a drop.
    QTextCursor cursor = textCursor();
    bool inserted = false; // the paste's undo step has begun
    bool editing = false;  // inside it
    try {
        const QString text = source->text();
        if (text.size() <= kPastePiece && !HasKeptSeparator(text)) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        EnsureRoomFor(text.size(), text.count(u'\n') + text.count(u'\r'));
        Events::TPacer pacer;
        pacer.Begin();
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype to = PieceEnd(text, from, kPastePiece);
            if (from == 0)
                cursor.beginEditBlock(); // the first piece also takes the selection's place
            else
                cursor.joinPreviousEditBlock();
            inserted = editing = true;
            InsertKeeping(cursor, QStringView(text).mid(from, to - from));
            cursor.endEditBlock();
            editing = false;
            from = to;
            if (from < text.size() && pacer.Due())
                pacer.ProcessMessagesButInput();
        }
        setTextCursor(cursor);
        ensureCursorVisible();
    } catch (...) {
        // What went in goes out again: the box is as it was before the paste.
        if (editing)
            cursor.endEditBlock();
        if (inserted)
            document()->undo();
        Dialogs::StandardReport(std::current_exception());
    }
}
