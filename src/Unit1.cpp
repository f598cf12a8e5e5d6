#include "Unit1.h"

#include "res.h"
#include "ui_TForm1.h"

#include "platform/ConvertGuard.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Events.h"
#include "platform/FileStream.h"
#include "platform/Memo.h"
#include "platform/ShellFolder.h"
#include "text/CodePage.h"
#include "text/WordConverter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QUrl>

#include <algorithm>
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
    convert = std::make_unique<TConvertGuard>(*this, *MemoPinyin);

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
    CodePage::TLines lines = CodePage::SplitLines(text);
    // The word table was read on the characters of the list that goes.
    userWords.reset();
    userWordsRead = false;
    words.reset();
    wordCharacters.reset();
    ListBoxdic->setUpdatesEnabled(false);
    ListBoxdic->clear();
    dictionaryLines.clear();
    try {
        ListBoxdic->addItems(lines.wide);
        dictionaryLines = std::move(lines.bytes);
    } catch (const std::bad_alloc&) {
        // The list keeps the items it took; the byte copy follows it.
        const auto kept = std::min<std::ptrdiff_t>(ListBoxdic->count(), std::ptrdiff_t(lines.bytes.size()));
        dictionaryLines.assign(lines.bytes.begin(), lines.bytes.begin() + kept);
        ListBoxdic->setUpdatesEnabled(true);
        throw EStringListError();
    }
    ListBoxdic->setUpdatesEnabled(true);
}

void TForm1::ButtonhtopClick() {
    convert->Run([this] {
        if (CheckBoxcy->isChecked() && !words)
            LoadWords(); // the dictionary list changed since the option was ticked
        if (CheckBoxcy->isChecked() && words)
            ConvertByWords();
        else
            ConvertWalk(*this);
    });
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
    if (CheckBoxcy->isChecked() && !words)
        LoadWords();
}

void TForm1::LoadWords() {
    const auto fail = [this](const QString& message, const char* what) {
        words.reset();
        wordCharacters.reset();
        CheckBoxcy->setChecked(false);
        Dialogs::ShowMessageDialog(message + QStringLiteral("\n\n") + QString::fromStdString(what));
    };
    try {
        wordCharacters = std::make_unique<TDictionary>(dictionaryLines);
        if (!readings) {
            readings = std::make_shared<const TCompiledFile>(readingsPath.toStdString());
            contextModel = std::make_unique<TContextModel>(readings->Section(TCompiledFile::kModelSection),
                                                           readings->Name());
        }
        words = std::make_unique<TWordDictionary>(
            wordTablePath.isEmpty() ? TWordDictionary::Installed(*wordCharacters, readings)
                                    : TWordDictionary::FromFile(*wordCharacters, wordTablePath.toStdString()));
    } catch (const TWordTableError& error) {
        fail(QStringLiteral("无法读取词语表，多音字仍按单字转换。"), error.what());
    } catch (const TCompiledFileError& error) {
        readings.reset();
        fail(QStringLiteral("无法读取词语表，多音字仍按单字转换。"), error.what());
    } catch (const TContextModelError& error) {
        readings.reset();
        contextModel.reset();
        fail(QStringLiteral("无法读取上下文模型，多音字仍按单字转换。"), error.what());
    }
}

void TForm1::ConvertByWords() {
    RefreshUserWords();
    TWordConverter converter(*words, CurrentStyle(), TTextForm::Ansi);
    converter.SetUserWords(userWords.get());
    converter.SetContextModel(contextModel.get());
    SetPinyinText(converter.Convert(HanziText()));
}

void TForm1::RefreshUserWords() {
    const QFileInfo file(userWordsPath);
    const QString stamp = file.exists() ? QString::number(file.size()) + u'/' +
                                              QString::number(file.lastModified().toMSecsSinceEpoch())
                                        : QString();
    if (userWordsRead && stamp == userWordsStamp)
        return;
    userWordsStamp = stamp;
    userWordsRead = true;
    userWords.reset();
    if (stamp.isEmpty())
        return;
    try {
        userWords = std::make_unique<TUserWords>(TUserWords::FromFile(*words, userWordsPath.toStdString()));
    } catch (const TWordTableError& error) {
        Dialogs::ShowMessageDialog(QStringLiteral("无法读取自定义词语表，本次按词语表转换。\n\n") +
                                   QString::fromStdString(error.what()));
    }
}

TStyle TForm1::CurrentStyle() {
    return TStyle::FromOptions(SpacedOption(), AnnotatedOption());
}

QString TForm1::SpecialFolderPath(int folder) {
    if (folder != kDictionaryFolder)
        throw EFolderError("No per-user folder stands for special folder " + std::to_string(folder));
    return ShellFolder::StateFolder();
}

AnsiString TForm1::HanziText() {
    return convert->Read(*MemoHanzi);
}

AnsiString TForm1::PinyinText() {
    return convert->Read(*MemoPinyin);
}

void TForm1::SetPinyinText(AnsiString text) {
    convert->SetOutput(std::move(text));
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
    return convert->MessagesDue();
}
void TForm1::ProcessMessages() {
    convert->ProcessMessages();
}

void TForm1::ShowMessageDialog(std::string_view utf8Message) {
    Dialogs::ShowMessageDialog(QString::fromUtf8(utf8Message.data(), qsizetype(utf8Message.size())));
}
