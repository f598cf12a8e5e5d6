// morvane-convert: the window's Convert for files and pipes.
//
//   morvane-convert [--words] [--style plain|spaced|annotated|ruby|letters] [--tones marks|numbers|none]
//                   [--script pinyin|zhuyin] [--sandhi] [--user-words FILE | --no-user-words]
//                   [--no-context-model] [--encoding utf-8|gb18030] [--dictionary FILE] [--word-table FILE] [-o OUT] [FILE...]
//
// The dictionary list is the built-in dictionary, or a file of the same format, split into lines as the
// window loads it; each file is converted as the window converts the same text with the same options.

#include "Files.h"

#include "text/BlockConverter.h"
#include "text/Dictionary.h"
#include "text/Style.h"
#include "text/UserWords.h"
#include "text/WordDictionary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef MORVANE_VERSION
// The version that --version prints when the build defines none.
#define MORVANE_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "morvane-convert";
// 1 MiB, the block size handed to TBlockConverter unless MORVANE_CONVERT_BLOCK_SIZE sets another.
constexpr std::size_t kBlock = std::size_t(1) << 20;
/// A dictionary list of every character that code page 936 has takes some 200 kB.
constexpr std::size_t kLargestDictionary = std::size_t(64) << 20;

// Printed as it stands by --help; it describes every option that ParseArguments and kValueOptions
// accept, so it has to change with them.
constexpr const char* kHelp = R"(Usage: morvane-convert [OPTION]... [FILE]...
Convert Chinese text to Hanyu Pinyin with tone marks, as the Morvane window's Convert does.

Reads each FILE in turn, or standard input when no FILE is given or for "-", and writes
the converted text to standard output. Every character of the dictionary is replaced by
its reading; everything else (Latin letters, digits, punctuation, line ends, characters
the dictionary lacks) passes through unchanged.

  -w, --words           read each character from the word it stands in (银行 yín háng,
                        行走 xíng zǒu) instead of giving it its one reading of the
                        dictionary, as the window does by default; where no word
                        decides, a trained context model reads the polyphones whose
                        reading depends on the sentence (为 wèi or wéi, 还 hái or huán)
  --user-words FILE     with --words, the user's own word list, whose readings win
                        (default: $XDG_CONFIG_HOME/morvane/words.txt, or
                        ~/.config/morvane/words.txt, when it exists); one entry a line:
                        a word, a tab, its syllables ("行长<TAB>háng zhǎng", "翟<TAB>zhai2")
  --no-user-words       leave the user's word list out
  --no-context-model    with --words, leave the context model out: quicker, and each
                        character that no word decides keeps its one reading
  --style STYLE         plain: hǎo   spaced: " hǎo " (the default)   annotated: " 好(hǎo) "
                        ruby: HTML, <ruby>好<rt>hǎo</rt></ruby>, the other text escaped
                        (& < > " as entities) and <br> before each line end
                        (CR LF, LF or CR)   letters: the first letter of each syllable,
                        for search keys (中国人 → zgr)
  --tones TONES         marks: hǎo (the default)   numbers: hao3, lv4, neutral de
                        without a digit   none: hao, lv; ü is written v in both
  --script SCRIPT       pinyin (the default) or zhuyin: 好 ㄏㄠˇ, the first tone
                        unmarked, the neutral tone ˙ before the syllable
  --sandhi              mark the tone changes of 一 and 不 as textbooks print them:
                        一个 yí gè, 一天 yì tiān, 不对 bú duì; 第一, 十一 and 一 at the
                        end keep yī
  --encoding ENCODING   utf-8 (the default) or gb18030, for input and output alike;
                        GBK text is GB18030 text
  --dictionary FILE     another dictionary in the built-in one's format: GBK text, one
                        character and its reading a line, such as "好hǎo". A dictionary
                        that one pass cannot stand for (a key of one byte or twice, a
                        reading that holds a later key) is converted by the walk over
                        the whole text at once, which takes memory of some ten times
                        the size of each input; --words and --sandhi refuse it. A
                        dictionary file may hold at most 64 MiB
  --word-table FILE     the word table for --words, in the text of words.txt (default:
                        the installed one, compiled with the context model into
                        share/morvane/readings.bin beside the program's folder, or
                        share/morvane/words.txt there with another --dictionary)
  -o, --output OUT      write to OUT instead; OUT is replaced only when every input
                        converted, and is left as it was otherwise. OUT must be
                        writable; a new file takes its place with its mode (a hard
                        link to the old file keeps the old text), and a symbolic
                        link stays, the file it leads to being written
  -h, --help            show this help and end
      --version         show the version and end

A file that is not valid text in its encoding is reported with the byte offset (from 0)
of the first bad byte, and nothing of it is written. A file is read twice, to check it and
then to convert it; one that is written to in the meantime is reported, and no more of
it is written from then on (nothing at all with -o, or for a file of a few hundred kB).

Exit status: 0 when everything converted, 1 when a file could not be read, converted or
written, 2 for a wrong command line.
)";

// Every setting of the command line, filled by ParseArguments; the initial values here are the
// program's defaults.
struct TOptions {
    TStyle style;
    TEncoding encoding = TEncoding::Utf8;
    std::string dictionary;
    // Stays true until --dictionary names a file, whose path is then in dictionary.
    bool builtInDictionary = true;
    bool words = false;
    bool sandhi = false;
    // Empty: the installed word table.
    std::string wordTable;
    std::string userWords; // empty: the default list, if there is one
    bool noUserWords = false;
    bool noContextModel = false;
    std::string output;      // the file that -o writes: the target of a symbolic link
    std::string shownOutput; // as the command line gives it
    std::vector<std::string> inputs;
    bool help = false;
    bool version = false;
};

// Status 2, that of a wrong command line, with the hint to --help appended.
TCliError Usage(const std::string& message) {
    return TCliError(2, message + "\nTry '" + kProgram + " --help' for more information.");
}

// Names are matched exactly and in lower case; an unknown one is a usage error that lists the
// choices.
TLayout ParseLayout(std::string_view value) {
    if (value == "plain")
        return TLayout::Plain;
    if (value == "spaced")
        return TLayout::Spaced;
    if (value == "annotated")
        return TLayout::Annotated;
    if (value == "ruby")
        return TLayout::Ruby;
    if (value == "letters")
        return TLayout::Letters;
    throw Usage("unknown style '" + std::string(value) + "' (plain, spaced, annotated, ruby or letters)");
}

TTones ParseTones(std::string_view value) {
    if (value == "marks")
        return TTones::Marks;
    if (value == "numbers")
        return TTones::Numbers;
    if (value == "none")
        return TTones::None;
    throw Usage("unknown tones '" + std::string(value) + "' (marks, numbers or none)");
}

TEncoding ParseEncoding(std::string_view value) {
    // ASCII letters are lowered, so "UTF-8", "Utf8" and "GBK" are taken too; "gbk" chooses the
    // same encoding as "gb18030".
    std::string lower(value);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (lower == "utf-8" || lower == "utf8")
        return TEncoding::Utf8;
    if (lower == "gb18030" || lower == "gbk")
        return TEncoding::Gb18030;
    throw Usage("unknown encoding '" + std::string(value) + "' (utf-8 or gb18030)");
}

/// The file that path leads to through symbolic links, which need not exist yet (as the shell's ">"
/// creates the target of a dangling link); path itself when it is no link.
std::string LinkTarget(std::string path) {
    // At most 40 links are followed, so a loop of links ends.
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        // lstat gives a link's size as the length of its target; the buffer has one byte more, so
        // a result that fills it whole means a cut target.
        std::string target(std::size_t(status.st_size > 0 ? status.st_size : 4095) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        // A failed or cut readlink leaves the path as it stands.
        if (length < 0 || std::size_t(length) >= target.size())
            return path;
        target.resize(std::size_t(length));
        const std::size_t slash = path.rfind('/');
        // A relative target is relative to the link's folder: link "out/f" to "../g" gives
        // "out/../g"; an absolute target replaces the path.
        path = target[0] == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    return path; // a loop of links: opening it gives the system's error
}

// An empty value, as in "--dictionary=", is refused rather than taken as a file name.
std::string FileName(std::string_view option, std::string_view value) {
    if (value.empty())
        throw Usage("option '" + std::string(option) + "' needs a file name");
    return std::string(value);
}

void SetOutput(TOptions& options, std::string_view value) {
    // "-o -" means standard output, the same as no -o.
    options.output = value == "-" ? std::string() : FileName("-o", value);
    // shownOutput keeps the name as given, for messages; ParseArguments later resolves output
    // through links.
    options.shownOutput = options.output;
}

/// The options that take a value, and what each sets.
struct TValueOption {
    std::string_view name;
    void (*set)(TOptions& options, std::string_view value);
};
// Looked up by exact name; each setter parses its value and throws a usage error for a bad one.
constexpr TValueOption kValueOptions[] = {
    {"--style", [](TOptions& o, std::string_view v) { o.style.layout = ParseLayout(v); }},
    {"--tones", [](TOptions& o, std::string_view v) { o.style.tones = ParseTones(v); }},
    {"--encoding", [](TOptions& o, std::string_view v) { o.encoding = ParseEncoding(v); }},
    {"--word-table", [](TOptions& o, std::string_view v) { o.wordTable = FileName("--word-table", v); }},
    {"--user-words", [](TOptions& o, std::string_view v) { o.userWords = FileName("--user-words", v); }},
    {"--script",
     [](TOptions& o, std::string_view v) {
         if (v != "pinyin" && v != "zhuyin")
             throw Usage("unknown script '" + std::string(v) + "' (pinyin or zhuyin)");
         o.style.script = v == "zhuyin" ? TScript::Zhuyin : TScript::Pinyin;
     }},
    {"--dictionary",
     [](TOptions& o, std::string_view v) {
         o.dictionary = FileName("--dictionary", v);
         // Marks the dictionary as a file that must be read and checked.
         o.builtInDictionary = false;
     }},
    {"-o", SetOutput},
    {"--output", SetOutput},
};

/// Sets an option without a value; false when arg is none.
bool SetFlag(TOptions& options, std::string_view arg) {
    // Only exact spellings: combined short flags such as "-wh" are no flags and fall through to
    // the value options, which refuse them as unknown.
    if (arg == "-h" || arg == "--help")
        options.help = true;
    else if (arg == "--version")
        options.version = true;
    else if (arg == "-w" || arg == "--words")
        options.words = true;
    else if (arg == "--sandhi")
        options.sandhi = true;
    else if (arg == "--no-user-words")
        options.noUserWords = true;
    else if (arg == "--no-context-model")
        options.noContextModel = true;
    else
        return false;
    return true;
}

// Goes through argv once, left to right, so a later value of the same option overrides an earlier
// one.
TOptions ParseArguments(int argc, char** argv) {
    TOptions options;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--", and for "-", an empty argument or anything not starting with '-', the
        // argument names an input.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options.inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (SetFlag(options, arg))
            continue;
        // Options with a value: "--name VALUE" or "--name=VALUE", and "-o OUT" or "-oOUT".
        std::string_view name = arg;
        std::string_view value;
        bool valueGiven = false;
        // Anything longer than "-o" that starts with it: "-ofile" writes to "file".
        if (arg.size() > 2 && arg.substr(0, 2) == "-o") {
            name = "-o";
            value = arg.substr(2);
            valueGiven = true;
        } else if (const std::size_t equals = arg.find('='); arg.substr(0, 2) == "--" && equals != arg.npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            valueGiven = true;
        }
        const auto option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                         [&](const TValueOption& o) { return o.name == name; });
        if (option == std::end(kValueOptions))
            throw Usage("unknown option '" + std::string(name) + "'");
        // Otherwise the next argument is the value, whatever it begins with: "-o -w" writes to a
        // file named "-w".
        if (!valueGiven) {
            if (i + 1 == argc)
                throw Usage("option '" + std::string(name) + "' needs a value");
            value = argv[++i];
        }
        option->set(options, value);
    }
    // With no input named, standard input alone is read.
    if (options.inputs.empty())
        options.inputs.emplace_back("-");
    // A symbolic link stays: the file it leads to is the one replaced, or made.
    if (!options.output.empty())
        options.output = LinkTarget(options.output);
    return options;
}

/// The dictionary: the built-in one, or a file's, which must be a dictionary file.
TDictionary LoadDictionary(const TOptions& options) {
    // The built-in text is read without the checks a file goes through.
    if (options.builtInDictionary)
        return TDictionary::FromText(TDictionary::BuiltInText());
    const std::string text = ReadSmallFile(options.dictionary, kLargestDictionary, "a dictionary");
    // A file must first pass the format check; an empty reason means it is a dictionary file.
    if (const std::string why = TDictionary::WhyNotADictionaryFile(text); !why.empty())
        throw TCliError(1, options.dictionary + ": " + why);
    TDictionary dictionary = TDictionary::FromText(text);
    // Word mode and sandhi need a dictionary that one pass can stand for; any other is refused
    // here, before any input is read.
    if (options.words || options.sandhi)
        if (const std::string why = dictionary.WhyNotOnePass({}); !why.empty())
            throw TCliError(1, options.dictionary + ": cannot carry the words of --words or --sandhi: " + why);
    return dictionary;
}

/// The user's word list: the one named, or the default one when it exists.
const TUserWords* LoadUserWords(const TOptions& options, const TWordDictionary& words) {
    // --no-user-words wins over --user-words, whichever comes first.
    if (options.noUserWords)
        return nullptr;
    std::string path = options.userWords;
    // Only the default list is optional: it is skipped when stat finds nothing, while a named list
    // goes to FromFile in any case.
    if (path.empty()) {
        path = TUserWords::DefaultPath();
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return nullptr;
    }
    // Never deleted; it lives as long as the other dictionaries of Run.
    return new TUserWords(TUserWords::FromFile(words, path));
}

/// Refuses an output that is one of the inputs: it would be replaced by the conversion of itself.
void CheckOutput(const TOptions& options) {
    // Compares device and inode, so the output is refused when it is an input under another name,
    // through a symbolic link or through a hard link.
    TFileId output;
    if (options.output.empty()) {
        // Without -o, standard output can be an input only when it is redirected to a regular
        // file.
        output = IdOfDescriptor(1);
        if (!output.regular)
            return;
    } else {
        output = IdOfPath(options.output);
        // An output that does not exist yet cannot be an input.
        if (!output.known)
            return;
        if (output.directory)
            throw Usage("the output " + options.shownOutput + " is a folder");
        if (!output.regular)
            return; // a device or a pipe, written as it is
    }
    for (const std::string& input : options.inputs) {
        // "-" is compared by its descriptor 0.
        const TFileId id = input == "-" ? IdOfDescriptor(0) : IdOfPath(input);
        if (id == output) {
            const std::string shown = input == "-" ? "standard input" : input;
            if (options.output.empty())
                throw Usage("standard output is the input file " + shown + "; write to another file");
            throw Usage("the output file " + options.shownOutput + " is also an input (" + shown +
                        "); write to another file");
        }
    }
}

std::size_t BlockSize() {
    // For tests: a small block puts block ends inside lines and characters.
    if (const char* value = std::getenv("MORVANE_CONVERT_BLOCK_SIZE")) {
        // atoll gives 0 for text that is no number, so such a value, a negative one or one above 1
        // GiB falls back to kBlock.
        const long long size = std::atoll(value);
        if (size > 0 && size <= (1ll << 30))
            return std::size_t(size);
    }
    return kBlock;
}

/// Refuses to read or write a standard stream that was closed when the program started.
void CheckStandardStreams(const TOptions& options) {
    // A stream closed at start has /dev/null in its place; these checks refuse to write output
    // into it or read input from it.
    if (options.output.empty() && StandardStreamClosed(1))
        throw TCliError(1, "cannot write standard output: it is closed");
    if (StandardStreamClosed(0))
        for (const std::string& input : options.inputs)
            if (input == "-")
                throw TCliError(1, "cannot read standard input: it is closed");
}

// Every message goes to standard error as "morvane-convert: message".
void Report(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
}

// Parses and checks the command line, loads the dictionaries and builds one converter, then
// converts each input in order into one output, committed only when no input failed.
int Run(int argc, char** argv) {
    const TOptions options = ParseArguments(argc, argv);
    // --help and --version come before every other option and write to standard output even with
    // -o.
    if (options.help || options.version) {
        if (StandardStreamClosed(1))
            throw TCliError(1, "cannot write standard output: it is closed");
        if (options.help)
            std::fputs(kHelp, stdout);
        else
            std::printf("%s (墨韵通 Morvane) %s\n", kProgram, MORVANE_VERSION);
        // A failed write to standard output gives status 1 rather than 0.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw TCliError(1, "cannot write standard output: " + SystemReason(errno));
        return 0;
    }
    // Both checks come before any dictionary is loaded, so a wrong command line is refused at
    // once.
    CheckStandardStreams(options);
    CheckOutput(options);
    // The dictionaries live until the process ends: taking their many small pieces apart at the end
    // would cost more than reading a small file.
    static const TDictionary* const dictionaryKept = new TDictionary(LoadDictionary(options));
    const TDictionary& dictionary = *dictionaryKept;
    // These stay null without --words; like the dictionary they are never freed.
    static const TWordDictionary* words = nullptr;
    static const TUserWords* userWords = nullptr;
    static const TContextModel* contextModel = nullptr;
    try {
        if (options.words) {
            // The compiled readings hold the installed word table and the context model.
            std::shared_ptr<const TCompiledFile> readings;
            // The compiled file holds the installed word table and the model, so it is mapped
            // unless --word-table comes with --no-context-model.
            if (options.wordTable.empty() || !options.noContextModel)
                readings = std::make_shared<const TCompiledFile>(TCompiledFile::DefaultPath());
            words = new TWordDictionary(options.wordTable.empty()
                                            ? TWordDictionary::Installed(dictionary, readings)
                                            : TWordDictionary::FromFile(dictionary, options.wordTable));
            userWords = LoadUserWords(options, *words);
            if (!options.noContextModel) {
                // A static copy of the pointer keeps the mapping after this block ends, since the
                // model reads from its section.
                static const std::shared_ptr<const TCompiledFile> kept = readings; // the model lies in it
                contextModel = new TContextModel(kept->Section(TCompiledFile::kModelSection), kept->Name());
            }
        }
    } catch (const TCompiledFileError& error) {
        throw TCliError(1, error.what());
    } catch (const TWordTableError& error) {
        throw TCliError(1, error.what());
    } catch (const TContextModelError& error) {
        throw TCliError(1, error.what());
    }
    // For tests and diagnosis: the word mode without its context rules, as the model's --no-rules.
    const bool contextRules = options.words && std::getenv("MORVANE_CONVERT_NO_CONTEXT_RULES") == nullptr;
    TBlockConverter converter(dictionary, options.style, options.encoding, BlockSize(), words, contextRules,
                              options.sandhi);
    // The word mode takes a core per worker, up to four: more would add memory and little speed.
    converter.SetWorkers(std::min(std::max(std::thread::hardware_concurrency(), 1u), 4u));
    // Words() gives the word converter when there is one; user words and the model may each be
    // null here.
    if (TWordConverter* wordConverter = converter.Words()) {
        wordConverter->SetSandhi(options.sandhi);
        wordConverter->SetUserWords(userWords);
        wordConverter->SetContextModel(contextModel);
    }
    // Tells on standard error which way the converter took: by words, in one pass, or by the walk,
    // with its reason.
    if (std::getenv("MORVANE_CONVERT_TELL_PASS"))
        Report(converter.ByWords()    ? "words"
               : converter.OnePass() ? "one pass"
                                     : "walk: " + converter.WhyWalk());

    // Made after every load, so a failed load leaves no temporary file behind; all inputs go into
    // this one output, in order.
    TOutput out(options.output);
    int status = 0;
    for (const std::string& name : options.inputs) {
        try {
            TInput in(name);
            converter.Convert(in, out);
        } catch (const TWriteError&) {
            throw;
        } catch (const TCliError& error) {
            Report(error.what());
            status = 1;
        } catch (const TConversionError& error) {
            Report(error.what());
            status = 1;
        } catch (const std::bad_alloc&) {
            Report(name + ": out of memory");
            status = 1;
        }
    }
    if (status != 0) {
        // Asked before Abandon, which clears the path that ReplacesFile looks at.
        const bool replacing = out.ReplacesFile();
        // With any failure the target file stays as it was; what already went to standard output
        // or a device stays written.
        out.Abandon();
        if (replacing)
            Report(options.shownOutput + " left as it was");
        return status;
    }
    // Commit can still throw TWriteError, which main reports with status 1.
    out.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // First, before any file is opened, so no file opened later lands on descriptor 0, 1 or 2.
    OpenClosedStandardStreams();
    // Before Run, so the handlers are in place before TOutput makes its temporary file.
    InstallSignalHandlers();
    try {
        return Run(argc, argv);
    } catch (const TBrokenPipe&) {
        // A broken pipe ends the program by SIGPIPE, without a message, as a process writing to a
        // closed pipe ends.
        EndByBrokenPipe();
    } catch (const TCliError& error) {
        Report(error.what());
        // The error's own status: 2 for a wrong command line, 1 otherwise.
        return error.status;
    } catch (const std::bad_alloc&) {
        Report("out of memory");
        return 1;
    } catch (const std::exception& error) {
        Report(error.what());
        return 1;
    }
}
