#include "Unit1.h"

#include "res.h"
#include "ui_TForm1.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/Memo.h"
#include "platform/ShellFolder.h"
#include "text/CodePage.h"
#include "text/WordConverter.h"

#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

/// "宋体" is the window's face; Linux has none of that name, so it stands for an installed Song
/// (Ming) face, with CJK faces behind it for what that one lacks.
QFont SongFont(int pixels) {
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("宋体"),
                                   {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("WenQuanYi Zen Hei"),
                                    QStringLiteral("Droid Sans Fallback")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()) {
    ui->setupUi(this);
    PageControl1 = ui->PageControl1;
    TabSheet1 = ui->TabSheet1;
    Buttonclose = ui->Buttonclose;
    MemoHanzi = ui->MemoHanzi;
    MemoPinyin = ui->MemoPinyin;
    Label3 = ui->Label3;
    Buttonhtop = ui->Buttonhtop;
    Edithz = ui->Edithz;
    Editpy = ui->Editpy;
    Label4 = ui->Label4;
    Label5 = ui->Label5;
    TabSheet2 = ui->TabSheet2;
    GroupBox1 = ui->GroupBox1;
    ListBoxdic = ui->ListBoxdic;
    CheckBoxpykg = ui->CheckBoxpykg;
    Image1 = ui->Image1;
    Buttonabout = ui->Buttonabout;
    CheckBoxallph = ui->CheckBoxallph;
    CheckBoxcy = ui->CheckBoxcy;

    // Fixed size, minimise and close but no maximise, at the designed place.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(553, 380);
    move(271, 134);
    setWindowIcon(QIcon(QStringLiteral(":/Morvane.png")));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    // Designer layouts carry point sizes only; the window's fonts are set in pixels.
    setFont(SongFont(12));
    MemoPinyin->setFont(SongFont(14));

    connect(Buttonclose, &QPushButton::clicked, this, Events::Guarded([this] { ButtoncloseClick(); }));
    connect(Buttonhtop, &QPushButton::clicked, this, Events::Guarded([this] { ButtonhtopClick(); }));
    connect(Buttonabout, &QPushButton::clicked, this, Events::Guarded([this] { ButtonaboutClick(); }));
    connect(CheckBoxallph, &QCheckBox::toggled, this, Events::Guarded([this] { CheckBoxallphClick(); }));
    connect(CheckBoxcy, &QCheckBox::toggled, this, Events::Guarded([this] { CheckBoxcyClick(); }));
    // A close asked for during Convert waits until the walk has finished.
    Events::Intercept(this, QEvent::Close, [this](QEvent* event) {
        if (walks == 0)
            return false;
        closeAsked = true;
        event->ignore();
        return true;
    });

    MemoHanzi->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::ButtoncloseClick() {
    close();
}

void TForm1::FormCreate() {
    const QString path = SpecialFolderPath(kDictionaryFolder) + QStringLiteral("/diclist.txt");
    ExtractResourceToFile(QStringLiteral("diclist"), QStringLiteral("txt"), path);
    LoadDictionary(path);
    GroupBox1->setTitle(QStringLiteral("汉字拼音库：共%1条").arg(ListBoxdic->count()));
}

void TForm1::LoadDictionary(const QString& path) {
    TFileStream file(path, TFileStream::OpenReadDenyWrite);
    LoadDictionaryList(file.ReadAll());
    file.Close();
}

void TForm1::LoadDictionaryList(const AnsiString& text) {
    const auto lines = AnsiText::SplitLines(text);
    // Widen the file once and split it the same way: line ends are single bytes that no multi-byte
    // code contains, so the two splits agree line for line.
    const QString wide = CodePage::Widen(text.substr(0, text.find('\0')));
    const auto wideLines = AnsiText::SplitLineViews(
        std::u16string_view(reinterpret_cast<const char16_t*>(wide.utf16()), std::size_t(wide.size())));
    QStringList items;
    items.reserve(qsizetype(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (wideLines.size() == lines.size())
            items.append(
                QString(reinterpret_cast<const QChar*>(wideLines[i].data()), qsizetype(wideLines[i].size())));
        else
            items.append(CodePage::Widen(lines[i]));
    }

    ListBoxdic->setUpdatesEnabled(false);
    ListBoxdic->clear();
    dictionaryLines.clear();
    try {
        ListBoxdic->addItems(items);
        dictionaryLines = lines;
    } catch (const std::bad_alloc&) {
        // The list keeps the items it took; the byte copy follows it.
        dictionaryLines.assign(
            lines.begin(),
            lines.begin() + std::min<std::ptrdiff_t>(ListBoxdic->count(), std::ptrdiff_t(lines.size())));
        ListBoxdic->setUpdatesEnabled(true);
        throw EStringListError();
    }
    ListBoxdic->setUpdatesEnabled(true);
}

void TForm1::ButtonhtopClick() {
    if (CheckBoxcy->isChecked() && words) {
        ConvertByWords();
        return;
    }
    if (walks == 0)
        pacer.Begin();
    ++walks;
    std::exception_ptr error;
    try {
        ConvertWalk(*this);
    } catch (...) {
        error = std::current_exception();
    }
    if (--walks > 0) {
        if (error)
            std::rethrow_exception(error);
        return;
    }
    // The last walk is over: the output box catches up, and a close held during the walk is carried
    // out, whatever went wrong (an output too large for the memory left, say), after the error's report.
    try {
        MemoPinyin->CatchUp(pacer);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    const bool closing = std::exchange(closeAsked, false);
    if (error)
        Dialogs::StandardReport(error);
    if (closing)
        close();
}

void TForm1::ButtonaboutClick() {
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(QString::fromLatin1(kHomePageHost));
    address.setPath(QStringLiteral("/"));
    address.setQuery(QStringLiteral("Morvane=Morvane"));
    ShellFolder::OpenWebAddress(address);
}

void TForm1::CheckBoxallphClick() {
    if (CheckBoxallph->isChecked())
        CheckBoxpykg->setChecked(true);
}

void TForm1::CheckBoxcyClick() {
    if (!CheckBoxcy->isChecked() || words)
        return;
    // The table is read when the option is first ticked; one that cannot be read is reported, and the
    // option goes off again, so that Convert goes on reading a character at a time.
    try {
        wordCharacters = std::make_unique<TDictionary>(dictionaryLines);
        words = std::make_unique<TWordDictionary>(
            TWordDictionary::FromFile(*wordCharacters, wordTablePath.toStdString()));
    } catch (const TWordTableError& error) {
        words.reset();
        wordCharacters.reset();
        CheckBoxcy->setChecked(false);
        Dialogs::ShowMessageDialog(QStringLiteral("无法读取词语表，多音字仍按单字转换。\n\n") +
                                   QString::fromStdString(error.what()));
    }
}

void TForm1::ConvertByWords() {
    const bool spaced = CheckBoxpykg->isChecked();
    TWordConverter converter(*words, TStyle::FromOptions(spaced, spaced && CheckBoxallph->isChecked()),
                             TTextForm::Ansi);
    SetPinyinText(converter.Convert(HanziText()));
}

QString TForm1::SpecialFolderPath(int folder) {
    if (folder != kDictionaryFolder)
        throw EFolderError("No per-user folder stands for special folder " + std::to_string(folder));
    return ShellFolder::StateFolder();
}

AnsiString TForm1::BoxText(TMemo* box) {
    QElapsedTimer clock;
    clock.start();
    AnsiString text = box->Bytes();
    pacer.AddCost(clock.elapsed());
    return text;
}

AnsiString TForm1::HanziText() {
    return BoxText(MemoHanzi);
}

AnsiString TForm1::PinyinText() {
    return BoxText(MemoPinyin);
}

void TForm1::SetPinyinText(AnsiString text) {
    if (MemoPinyin->Holds(text))
        return;
    // During Convert a large output waits in the box's byte copy, and the box is filled once when the
    // walk is done.
    if (walks > 0 && (MemoPinyin->Behind() || text.size() > TMemo::kFillPiece))
        MemoPinyin->SetBytesLater(std::move(text));
    else
        MemoPinyin->SetBytes(std::move(text), pacer);
}

AnsiString TForm1::EdithzText() {
    return CodePage::Narrow(Edithz->text());
}
void TForm1::SetEdithzText(const AnsiString& text) {
    Edithz->setText(CodePage::Widen(text));
}
AnsiString TForm1::EditpyText() {
    return CodePage::Narrow(Editpy->text());
}
void TForm1::SetEditpyText(const AnsiString& text) {
    Editpy->setText(CodePage::Widen(text));
}

int TForm1::DictionaryCount() {
    return ListBoxdic->count();
}

AnsiString TForm1::DictionaryItem(int i) {
    // The list and its byte copy are filled together and the user cannot change the list.
    if (i < 0 || i >= ListBoxdic->count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return dictionaryLines.at(std::size_t(i));
}

bool TForm1::SpacedOption() {
    return CheckBoxpykg->isChecked();
}
bool TForm1::AnnotatedOption() {
    return CheckBoxallph->isChecked();
}
bool TForm1::MessagesDue() {
    return pacer.Due();
}
void TForm1::ProcessMessages() {
    pacer.ProcessMessages();
}

void TForm1::ShowMessageDialog(std::string_view utf8Message) {
    Dialogs::ShowMessageDialog(QString::fromUtf8(utf8Message.data(), qsizetype(utf8Message.size())));
}
