// The main window, Form1 of class TForm1.
//
// The layout comes from resources/TForm1.ui: a banner (Image1), a tab control with the conversion page
// (TabSheet1: input box MemoHanzi, output box MemoPinyin, the entry boxes Edithz and Editpy, the
// options CheckBoxpykg and CheckBoxallph, the word option CheckBoxcy, the Convert button Buttonhtop)
// and the dictionary page
// (TabSheet2: the list ListBoxdic in GroupBox1), a footer line and the Exit and About buttons.
//
// FormCreate runs once after construction: it writes the built-in dictionary out to the per-user state
// folder and loads it back into ListBoxdic. Convert (ButtonhtopClick) runs the walk of Walk.h on this
// window, which is its IConvertForm: the walk deals in code page 936 bytes, and only this class widens
// and narrows text for the widgets. With the word option ticked, Convert reads each character from the
// word it stands in instead (WordConverter.h), at once and without the walk. Both go through the
// window's TConvertGuard (ConvertGuard.h), which paces the walk's events, lets the output box catch up,
// reports an error and carries out a close held during Convert. Every handler is connected through
// Events::Guarded, so an error that escapes it goes to the standard report.
#pragma once

#include "text/Walk.h"
#include "text/ContextModel.h"
#include "text/UserWords.h"
#include "text/WordDictionary.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TConvertGuard;
class TImage;
class TMemo;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget, public IConvertForm {
    Q_OBJECT

public:
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QPushButton* Buttonclose;
    TMemo* MemoHanzi;
    TMemo* MemoPinyin;
    QLabel* Label3;
    QPushButton* Buttonhtop;
    QLineEdit* Edithz;
    QLineEdit* Editpy;
    QLabel* Label4;
    QLabel* Label5;
    QWidget* TabSheet2;
    QGroupBox* GroupBox1;
    QListWidget* ListBoxdic;
    QCheckBox* CheckBoxpykg;
    TImage* Image1;
    QPushButton* Buttonabout;
    QCheckBox* CheckBoxallph;
    QCheckBox* CheckBoxcy;

    void ButtoncloseClick();
    void FormCreate();
    void ButtonhtopClick();
    void ButtonaboutClick();
    void CheckBoxallphClick();
    void CheckBoxcyClick();

    /// The path of a per-user special folder; 34 is the folder that holds the dictionary file.
    QString SpecialFolderPath(int folder);

    /// Builds the window from its layout; the picture kinds must be registered before.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    /// The host of the home page that About opens (a reserved name until the project has a page).
    static constexpr const char* kHomePageHost = "morvane.example.org";
    /// The special folder of the dictionary file.
    static constexpr int kDictionaryFolder = 34;

    // IConvertForm
    AnsiString HanziText() override;
    AnsiString PinyinText() override;
    void SetPinyinText(AnsiString text) override;
    AnsiString EdithzText() override;
    void SetEdithzText(const AnsiString& text) override;
    AnsiString EditpyText() override;
    void SetEditpyText(const AnsiString& text) override;
    int DictionaryCount() override;
    AnsiString DictionaryItem(int i) override;
    bool SpacedOption() override;
    bool AnnotatedOption() override;
    bool MessagesDue() override;
    void ProcessMessages() override;
    void ShowMessageDialog(std::string_view utf8Message) override;

    /// The word table (text) that the word option reads; empty for the installed one, in the compiled
    /// readings (or in the installed text, when they were compiled on another dictionary list).
    QString wordTablePath;
    /// The compiled readings, with the installed word table and the context model (CompiledFile.h).
    QString readingsPath = QString::fromStdString(TCompiledFile::DefaultPath());
    /// The user's word list that the word option reads when it exists (UserWords.h).
    QString userWordsPath = QString::fromStdString(TUserWords::DefaultPath());

    /// Loads the dictionary file at path into ListBoxdic, one item a line, and keeps a byte copy of the
    /// items beside it for the walk. The file is kept from other writers while it is read. The word
    /// table read on the list before goes with it; the word option reads it again on the new list.
    void LoadDictionary(const QString& path);

private:
    void LoadDictionaryList(const AnsiString& text);
    /// Reads the word table on the dictionary list, and the context model. A table or a model that
    /// cannot be read is reported, and the word option goes off again, so that Convert goes on reading
    /// a character at a time.
    void LoadWords();
    /// Convert with the word option: the input through the word table into the output box.
    void ConvertByWords();
    /// Reads the user's word list again when it changed on disk since it was last read (or is gone).
    /// A bad list is reported once, and Convert goes on without it until the file changes again.
    void RefreshUserWords();
    /// The style that the two option boxes choose.
    TStyle CurrentStyle();

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<TConvertGuard> convert;

    // The byte copy of the dictionary list, so that the walk does not narrow its items again and again.
    std::vector<AnsiString> dictionaryLines;

    std::unique_ptr<TDictionary> wordCharacters; // the dictionary list, as the word table's characters
    std::unique_ptr<TWordDictionary> words;      // read when the word option is ticked, and after a new list
    std::shared_ptr<const TCompiledFile> readings; // mapped with the first word table
    std::unique_ptr<TContextModel> contextModel; // lies in readings
    std::unique_ptr<TUserWords> userWords;       // on words, when the list exists and is good
    QString userWordsStamp;                      // of the file when it was last read: size and time of writing
    bool userWordsRead = false;                  // on these words, whatever came of it
};
