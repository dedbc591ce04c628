/*
 * Turns the command line into an Options value, and that value into the flag bits a conversion
 * module takes. A Parser walks the arguments once: options with a letter end in apply(), the
 * others in apply_long(), and the first error stops the walk. Combinations are judged after the
 * last argument, so the order of options does not matter there. -c, the -t suffixes and the
 * explicit policies are stored separately and resolved when asked for. The help and usage texts
 * are kept by hand and have to follow the option table.
 */
#include "tools/icvconv/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "generic_iconv/generic_iconv.h"

namespace icvconv {

// An explicit --illegal wins over -c and //IGNORE wherever it stands on the command line: "-c
// --illegal=hex" gives hex, and so does the reverse order.
IllegalPolicy Options::illegal_policy() const {
    if (illegal)
        return *illegal;
    return omit_invalid || ignore_suffix ? IllegalPolicy::skip : IllegalPolicy::stop;
}

// The order of the tests is the precedence: --unmapped, then //TRANSLIT, then -c or //IGNORE, then
// replacement. "-c -t BIG5//TRANSLIT" is therefore translit, and flags() adds the dropping of what
// remains.
UnmappedPolicy Options::unmapped_policy() const {
    if (unmapped)
        return *unmapped;
    if (translit_suffix)
        return UnmappedPolicy::translit;
    return omit_invalid || ignore_suffix ? UnmappedPolicy::skip : UnmappedPolicy::replace;
}

// Works from the resolved policies, not from the raw options. Stop and replace set no bit, as they
// are what zero flags ask for. "-t BIG5//TRANSLIT//IGNORE" gives ILLEGAL_SKIP, NON_ID_TRANSLIT and
// NON_ID_TRANSLIT_SKIP together.
int Options::flags() const {
    int flags = 0;
    switch (illegal_policy()) {
        case IllegalPolicy::stop:
            break;
        case IllegalPolicy::skip:
            flags |= ILLEGAL_SKIP;
            break;
        case IllegalPolicy::replace:
            flags |= SUBST_INVALID;
            break;
        case IllegalPolicy::hex:
            flags |= ILLEGAL_TO_HEX;
            break;
    }
    switch (unmapped_policy()) {
        case UnmappedPolicy::replace:
            break;
        // The command stops at the first; dropped, none of it reaches the output.
        case UnmappedPolicy::error:
            flags |= NON_ID_SKIP;
            break;
        case UnmappedPolicy::skip:
            flags |= NON_ID_SKIP;
            break;
        case UnmappedPolicy::hex:
            flags |= NON_ID_TO_HEX;
            break;
        // -t NAME//TRANSLIT//IGNORE (or with -c): what is not transliterated is dropped.
        case UnmappedPolicy::translit:
            flags |= NON_ID_TRANSLIT;
            // An explicit --unmapped=translit asks for transliteration alone, so -c beside it does
            // not add the dropping.
            if (!unmapped && (omit_invalid || ignore_suffix))
                flags |= NON_ID_TRANSLIT_SKIP;
            break;
    }
    // The two restore bits are independent of each other and of the policies above, which lets
    // --restore-hex=both set the pair.
    if (restore_illegal_hex)
        flags |= ILLEGAL_FROM_HEX;
    if (restore_unmapped_hex)
        flags |= NON_ID_FROM_HEX;
    if (skip_nul)
        flags |= SKIP_NUL;
    return flags;
}

namespace {

// An optional value has to be attached with "=". The next argument is not taken for it, because it
// could just as well be an input file.
enum class Value { none, required, optional };

// An option with a letter shares the code of that letter in apply(); one without is handled by its
// name in apply_long(). An entry that neither place knows would be accepted without effect.
struct LongOption {
    std::string_view name;
    Value value;
    char short_name;                  // 0: long only
    std::size_t shortest_abbrev = 1;  // keeps short abbreviations for older options
};

// The order of the entries does not decide what an abbreviation means: "--st" fits stats and
// string and is refused as ambiguous, "--sta" is stats. shortest_abbrev keeps "--i" for illegal,
// since in-place needs at least two letters.
constexpr LongOption long_options[] = {
    {"from-code", Value::required, 'f'},
    {"to-code", Value::required, 't'},
    {"output", Value::required, 'o'},
    {"module-dir", Value::required, 'M'},
    {"list", Value::none, 'l'},
    {"silent", Value::none, 's'},
    {"verbose", Value::none, 'v'},
    {"stats", Value::none, 0},
    {"illegal", Value::required, 0},
    {"unmapped", Value::required, 0},
    {"restore-hex", Value::required, 0},
    {"string", Value::none, 0},
    {"skip-nul", Value::none, 0},
    {"progress", Value::optional, 0},
    {"help", Value::none, 'h'},
    {"version", Value::none, 'V'},
    {"usage", Value::none, 0},
    {"block-size", Value::required, 0},
    {"output-buffer", Value::required, 0},
    // Long enough not to take the abbreviations of the older options.
    {"in-place", Value::none, 'i', 2},
    {"recursive", Value::none, 'r', 3},
    {"backup", Value::optional, 0, 2},
    {"preserve-time", Value::none, 0, 3},
    {"force", Value::none, 0, 2},
    {"detect", Value::optional, 0},
#ifdef ICVCONV_HAVE_OPENCC
    {"to-traditional", Value::optional, 0, 4},  // "--to" stays --to-code
#endif
};

// Both lists have to agree with the cases in apply(). The letters c and ? appear here alone, as no
// entry in the table above carries them.
constexpr std::string_view short_with_value = "ftoM";
constexpr std::string_view short_flags = "clsvhVir?";

// The option that `name` names: itself, or the only one it abbreviates.
// Sets `error` when it names none or several.
const LongOption *find_long_option(std::string_view name, std::string &error) {
    // An exact name returns at once, even if other entries begin with it. An empty name, as in
    // "--=x", is shorter than every shortest_abbrev and ends as unrecognized.
    std::vector<const LongOption *> candidates;
    for (const LongOption &option : long_options) {
        if (option.name == name)
            return &option;
        if (name.size() >= option.shortest_abbrev && option.name.substr(0, name.size()) == name)
            candidates.push_back(&option);
    }
    if (candidates.size() == 1)
        return candidates.front();
    if (candidates.empty()) {
        error = "unrecognized option '--" + std::string(name) + "'";
    } else {
        error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
        for (const LongOption *option : candidates)
            error += " '--" + std::string(option->name) + "'";
    }
    return nullptr;
}

// Changes ASCII letters only and ignores the locale, so option words and code set names compare
// alike everywhere.
std::string upper(std::string_view text) {
    std::string result(text);
    for (char &c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// The number has to fill the whole text, so "64k" and an empty value fail, as do 0 and numbers
// above 1 << 30 = 1073741824. value may already have changed when false is returned; the callers
// then set an error, which ends the parsing.
bool parse_size(std::string_view text, std::size_t &value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 1 &&
           value <= (1u << 30);
}

// Serves for one run over one argument list, which it holds by reference. The methods share i_, so
// that an option can take the following argument, and error_, where any text means failure and
// ends the loop.
class Parser {
  public:
    explicit Parser(const std::vector<std::string> &args) : args_(args) {}

    ParseResult run() {
        bool only_files = false;
        for (i_ = 0; i_ < args_.size() && error_.empty(); ++i_) {
            const std::string &arg = args_[i_];
            // A lone "-" is an input, namely standard input, and so is an empty argument; testing
            // for empty first also keeps arg[0] meaningful. After "--" even "-x" is a file name.
            if (only_files || arg == "-" || arg.empty() || arg[0] != '-')
                result_.options.inputs.push_back(arg);
            else if (arg == "--")
                only_files = true;
            else if (arg.starts_with("--"))
                long_option(std::string_view(arg).substr(2));
            else
                short_options(std::string_view(arg).substr(1));
        }
        // Combinations are checked once everything is known, and not after an error, whose message
        // would be overwritten.
        if (error_.empty())
            check();
        result_.error = error_;
        return result_;
    }

  private:
    // The value of an option: attached, or the next argument.
    bool value_of(std::string_view option, std::string_view attached, bool has_attached,
                  std::string &value) {
        // Whether a value is attached is told apart from its text: "--output=" has an attached
        // empty value, which apply() refuses, while "--output" takes the next argument.
        if (has_attached) {
            value = std::string(attached);
            return true;
        }
        if (i_ + 1 >= args_.size()) {
            error_ = "option '" + std::string(option) + "' requires an argument";
            return false;
        }
        // Moving i_ here makes the loop in run() step over the value. It is taken even if it
        // begins with a dash, so "-o -x" names the output "-x".
        value = args_[++i_];
        return true;
    }

    // Reads letters until one takes a value, which swallows the rest of the cluster: "-sfBIG5" is
    // -s and then -f with "BIG5". That is why the function returns after applying it.
    void short_options(std::string_view cluster) {
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            char c = cluster[k];
            std::string option = std::string("-") + c;
            if (short_with_value.find(c) != std::string_view::npos) {
                std::string value;
                // False when the letter is the last of the cluster, and the value is then the next
                // argument. substr(k + 1) stays valid there, since a position equal to the size
                // gives an empty view.
                bool attached = k + 1 < cluster.size();
                if (value_of(option, cluster.substr(k + 1), attached, value))
                    apply(c, option, value);
                return;
            }
            if (short_flags.find(c) == std::string_view::npos) {
                error_ = "invalid option -- '" + std::string(1, c) + "'";
                return;
            }
            apply(c, option, "");
        }
    }

    void long_option(std::string_view text) {
        // The first "=" ends the name, so a value may contain more of them: "--output=a=b" writes
        // to "a=b". Without one, eq is npos and substr(0, eq) is the whole text.
        std::size_t eq = text.find('=');
        bool attached = eq != std::string_view::npos;
        const LongOption *found = find_long_option(text.substr(0, eq), error_);
        if (found == nullptr)
            return;
        // From here on the full name is used, so a message shows the option that an abbreviation
        // was taken for.
        std::string option = "--" + std::string(found->name);
        std::string value;
        if (found->value == Value::none && attached) {
            error_ = "option '" + option + "' doesn't allow an argument";
            return;
        }
        if (found->value == Value::required &&
            !value_of(option, attached ? text.substr(eq + 1) : std::string_view(), attached, value))
            return;
        // Without "=" the value stays empty, and the code that applies the option reads that as
        // its default.
        if (found->value == Value::optional && attached)
            value = std::string(text.substr(eq + 1));
        if (found->short_name != 0)
            apply(found->short_name, option, value);
        else
            apply_long(found->name, option, value);
    }

    // Shared by letters and by the long names that have one; option carries the spelling for
    // messages. Repeating -f, -t, -o or -M overwrites the earlier value, so the last one counts.
    void apply(char c, const std::string &option, const std::string &value) {
        Options &o = result_.options;
        switch (c) {
            case 'f':
                o.from = value;
                break;
            case 't':
                o.to = value;
                break;
            case 'o':
                o.output = value;
                break;
            case 'M':
                o.module_dir = value;
                break;
            case 'c':
                o.omit_invalid = true;
                break;
            case 'l':
                o.list = true;
                break;
            case 's':
                o.silent = true;
                break;
            case 'v':
                o.stats = true;
                break;
            case 'h':
            case '?':
                o.help = true;
                break;
            case 'V':
                o.version = true;
                break;
            case 'i':
                o.folders.in_place = true;
                break;
            case 'r':
                o.folders.recursive = true;
                break;
            // Reached only if a letter is added to the table or the lists above without a case
            // here.
            default:
                error_ = "invalid option '" + option + "'";
                break;
        }
        // An empty code set, output or directory is refused because an empty value could not be
        // told from one that was not given. The suffixes are split off only after this test.
        if ((c == 'f' || c == 't' || c == 'o' || c == 'M') && value.empty())
            error_ = "option '" + option + "' requires a non-empty argument";
        else if (c == 'f' || c == 't')
            split_suffixes(c, option);
    }

    // "BIG5//TRANSLIT//IGNORE" (or "BIG5//TRANSLIT,IGNORE"): the code set and
    // what the suffixes ask for. Only -t takes suffixes; "NAME//" is NAME.
    void split_suffixes(char c, const std::string &option) {
        Options &o = result_.options;
        std::string &name = c == 'f' ? o.from : o.to;
        if (c == 't')
            o.translit_suffix = o.ignore_suffix = false;  // the last -t wins whole
        // Suffixes begin at the first double slash; a single slash stays part of the name.
        std::size_t cut = name.find("//");
        if (cut == std::string::npos)
            return;
        std::string given = name;
        std::string suffixes = name.substr(cut + 2);
        // name refers to the field in the options, so this leaves the bare code set there. given
        // keeps the full text for the messages.
        name.erase(cut);
        if (name.empty()) {
            error_ = "option '" + option + "' requires a code set name before '//'";
            return;
        }
        // For "TRANSLIT//IGNORE" the first word ends at 8, the inner loop moves start past both
        // slashes to 10, and the second word ends at the size, 16. After "BIG5//" there are no
        // suffixes and the loop does not run.
        for (std::size_t start = 0; start < suffixes.size();) {
            std::size_t end = std::min(suffixes.find_first_of("/,", start), suffixes.size());
            std::string word = upper(std::string_view(suffixes).substr(start, end - start));
            start = end;
            while (start < suffixes.size() && (suffixes[start] == '/' || suffixes[start] == ','))
                ++start;
            // A word is empty when the suffixes start with a separator, as after the third slash
            // of "BIG5///IGNORE"; it is passed over.
            if (word.empty())
                continue;
            if (c == 'f') {
                // Told once the output code set is known: -t may come later.
                misplaced_suffix_ = {given, word};
                return;
            }
            if (word == "TRANSLIT") {
                o.translit_suffix = true;
            } else if (word == "IGNORE") {
                o.ignore_suffix = true;
            } else {
                error_ = "invalid suffix '//" + word + "' in '" + given + "' (valid: " + name +
                         "//TRANSLIT, " + name + "//IGNORE, " + name + "//TRANSLIT//IGNORE)";
                return;
            }
        }
    }

    void bad_value(const std::string &option, const std::string &value, const char *choices) {
        error_ = "invalid argument '" + value + "' for '" + option + "' (valid: " + choices + ")";
    }

    void apply_long(std::string_view name, const std::string &option, const std::string &value) {
        Options &o = result_.options;
        // The folder options get the first look at the name. A true result ends the matter here,
        // including the case where error_ was set for a bad value.
        if (apply_folder_option(name, value, o.folders, error_))
            return;
        if (name == "stats") {
            o.stats = true;
        } else if (name == "string") {
            o.string_mode = true;
        } else if (name == "skip-nul") {
            o.skip_nul = true;
        } else if (name == "help") {
            o.help = true;
        } else if (name == "usage") {
            o.usage = true;
        } else if (name == "progress") {
            // A bare --progress means the same as "auto".
            if (value.empty() || value == "auto")
                o.progress = ProgressMode::on_terminal;
            else if (value == "always")
                o.progress = ProgressMode::always;
            else if (value == "never")
                o.progress = ProgressMode::never;
            else
                bad_value(option, value, "auto, always, never");
        } else if (name == "illegal") {
            if (value == "stop")
                o.illegal = IllegalPolicy::stop;
            else if (value == "skip")
                o.illegal = IllegalPolicy::skip;
            else if (value == "replace")
                o.illegal = IllegalPolicy::replace;
            else if (value == "hex")
                o.illegal = IllegalPolicy::hex;
            else
                bad_value(option, value, "stop, skip, replace, hex");
        } else if (name == "unmapped") {
            if (value == "replace")
                o.unmapped = UnmappedPolicy::replace;
            else if (value == "skip")
                o.unmapped = UnmappedPolicy::skip;
            else if (value == "hex")
                o.unmapped = UnmappedPolicy::hex;
            else if (value == "translit")
                o.unmapped = UnmappedPolicy::translit;
            else if (value == "error")
                o.unmapped = UnmappedPolicy::error;
            else
                bad_value(option, value, "replace, skip, hex, translit, error");
        } else if (name == "restore-hex") {
            // The values add up: "illegal" in one option and "unmapped" in another have the effect
            // of "both".
            if (value == "illegal")
                o.restore_illegal_hex = true;
            else if (value == "unmapped")
                o.restore_unmapped_hex = true;
            else if (value == "both")
                o.restore_illegal_hex = o.restore_unmapped_hex = true;
            else
                bad_value(option, value, "illegal, unmapped, both");
        } else if (name == "to-traditional") {
            // No value means "tw". Without OpenCC the table has no such entry, so the name is
            // rejected before it gets here.
            if (value.empty() || value == "tw" || value == "hk" || value == "plain")
                o.to_traditional = value.empty() ? "tw" : value;
            else
                bad_value(option, value, "tw, hk, plain");
        } else if (name == "block-size") {
            if (!parse_size(value, o.block_size))
                bad_value(option, value, "1 to 1073741824");
        } else if (name == "output-buffer") {
            if (!parse_size(value, o.output_size))
                bad_value(option, value, "1 to 1073741824");
        }
    }

    // Combinations that the module would silently ignore are refused.
    void check() {
        Options &o = result_.options;
        // Comes first because it needs o.to in its final form: "-f UTF-8//IGNORE -t BIG5" is
        // answered with the advice to write "-t BIG5//IGNORE". The tests form one chain, so one
        // conflict is reported at a time.
        if (misplaced_suffix_) {
            error_ = "'" + misplaced_suffix_->first + "': suffixes such as '//" +
                     misplaced_suffix_->second + "' belong to the output code set (-t " + o.to +
                     "//" + misplaced_suffix_->second + ")";
        } else if (o.translit_suffix && o.unmapped == UnmappedPolicy::error) {
            // An o.unmapped that was not given compares unequal to any policy, so only an explicit
            // --unmapped=error conflicts.
            error_ =
                "--unmapped=error conflicts with //TRANSLIT: use -t " + o.to +
                "//TRANSLIT to transliterate, or --unmapped=error to stop at the first character "
                "without an equivalent";
        } else if (o.to_traditional && o.string_mode) {
            error_ = "--to-traditional converts streams; it does not go with --string";
        } else if (o.to_traditional && upper(o.from) != "UTF-8" && upper(o.from) != "UTF8") {
            error_ = "--to-traditional needs UTF-8 input (-f UTF-8)";
        } else if (o.skip_nul && !o.string_mode) {
            error_ = "--skip-nul needs --string (NUL bytes are converted like any other character)";
        } else if (o.string_mode) {
            // Stop and replace are the two treatments of illegal input that the string mode takes.
            bool plain_illegal = o.illegal_policy() == IllegalPolicy::stop ||
                                 o.illegal_policy() == IllegalPolicy::replace;
            // -c and //IGNORE are tested by themselves as well as through the policies: with "-c
            // --illegal=stop --unmapped=replace" both policies look plain, yet the -c is still
            // refused.
            if (o.omit_invalid || o.ignore_suffix || !plain_illegal ||
                o.unmapped_policy() != UnmappedPolicy::replace || o.restore_illegal_hex ||
                o.restore_unmapped_hex)
                error_ = "--string supports only --illegal=stop|replace and --skip-nul";
        }
        // The folder rules are asked last, so that they do not replace an error found above. They
        // learn here whether standard input is among the inputs.
        if (error_.empty())
            error_ = check_folder_options(
                o.folders, !o.output.empty(), !o.inputs.empty(),
                std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end(), o.string_mode,
                upper(o.from) == "AUTO", o.to_traditional.has_value());
        // In place, a character replaced by "?" would be lost with the
        // original: without a chosen policy, the file stays as it was.
        if (o.folders.in_place && !o.unmapped && !o.translit_suffix && !o.omit_invalid &&
            !o.ignore_suffix)
            o.unmapped = UnmappedPolicy::error;
    }

    const std::vector<std::string> &args_;
    std::optional<std::pair<std::string, std::string>>
        misplaced_suffix_;  // -f NAME//WORD: NAME//WORD, WORD
    std::size_t i_ = 0;
    std::string error_;
    ParseResult result_;
};

}  // namespace

ParseResult parse_options(const std::vector<std::string> &args) {
    return Parser(args).run();
}

ParseResult parse_options(int argc, char **argv) {
    // Leaves out the program name. With an argc of 0 there is none, and starting at argv + 1 would
    // put the start of the range behind its end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return parse_options(args);
}

// One string literal, joined by the compiler from its pieces, so ICVCONV_FOLDER_HELP has to be a
// literal too. The defaults in the text, such as UTF-8, BIG5 and 65536, are typed out and do not
// follow a change of the values in Options.
const char *help_text() {
    return "Usage: icvconv [-f FROM] [-t TO] [OPTION...] [FILE...]\n"
           "Convert text from one code set to another through a conversion module.\n"
           "With no FILE, or when FILE is -, read standard input.\n"
           "\n"
           "  -f, --from-code=NAME      code set of the input (default UTF-8)\n"
           "  -t, --to-code=NAME        code set of the output (default BIG5); may end in\n"
           "                            //TRANSLIT (as --unmapped=translit) and/or\n"
           "                            //IGNORE (as -c)\n"
           "  -o, --output=FILE         write to FILE instead of standard output\n"
           "  -M, --module-dir=DIR      look for the module FROM%TO.so in DIR only\n"
           "  -l, --list                list the conversions installed, with their aliases\n"
           "  -c                        drop what cannot be converted\n"
           "                            (--illegal=skip --unmapped=skip)\n"
           "  -s, --silent              suppress warnings\n"
           "  -v, --stats, --verbose    report bytes read and written and the characters\n"
           "                            without an equivalent, on standard error\n"
           "      --illegal=POLICY      illegal input: stop (default), skip, replace\n"
           "                            (by \"?\"), hex (as IL--XX escapes)\n"
           "      --unmapped=POLICY     characters without an equivalent: replace\n"
           "                            (default, by \"?\"), skip, hex (as NI--XX\n"
           "                            escapes), translit, error (stop at the first)\n"
           "      --restore-hex=WHICH   turn escapes in the input back into bytes:\n"
           "                            illegal (IL--XX), unmapped (NI--XX), both\n"
           "      --string              convert each input whole, as one string\n"
           "      --skip-nul            with --string: drop NUL bytes instead of\n"
           "                            ending the string at the first one\n"
           "      --progress[=WHEN]     show progress on standard error: auto (the\n"
           "                            default, only on a terminal), always, never\n"
#ifdef ICVCONV_HAVE_OPENCC
           "      --to-traditional[=FORMS]\n"
           "                            convert Simplified Chinese lines to Traditional,\n"
           "                            phrase by phrase, before encoding; FORMS: tw\n"
           "                            (Taiwan, the default), hk (Hong Kong), plain\n"
#endif
        ICVCONV_FOLDER_HELP
           "      --block-size=N        read the input N bytes at a time (default 65536)\n"
           "      --output-buffer=N     start with an output buffer of N bytes\n"
           "                            (default 65536)\n"
           "  -h, -?, --help            show this help and exit\n"
           "      --usage               show a short usage message and exit\n"
           "  -V, --version             show the version and exit\n"
           "\n"
           "Long options may be abbreviated while the abbreviation is unambiguous.\n"
           "Code set names are matched without regard to case, and aliases such as\n"
           "UTF8 and BIG-5 are understood (see -l).\n"
           "\n"
           "Exit status: 0 on success, 1 if a conversion error stopped the\n"
           "conversion, 2 on usage errors, unknown conversions and unreadable or\n"
           "unwritable files.\n";
}

// Built like the help text. The conditional piece matches the condition in the option table, so
// the option is shown when it is accepted.
const char *usage_text() {
    return "Usage: icvconv [-cls?vV] [-f NAME] [-t NAME[//TRANSLIT][//IGNORE]] [-o FILE]\n"
           "               [-M DIR] [--illegal=stop|skip|replace|hex]\n"
           "               [--unmapped=replace|skip|hex|translit|error]\n"
           "               [--restore-hex=illegal|unmapped|both] [--string] [--skip-nul]\n"
           "               [--progress[=auto|always|never]] [--block-size=N]\n"
           "               [--output-buffer=N] [--from-code=NAME] [--to-code=NAME]\n"
           "               [--output=FILE] [--module-dir=DIR] [--list] [--silent]\n"
           "               [--stats] [--verbose] [--help] [--usage] [--version]\n"
#ifdef ICVCONV_HAVE_OPENCC
           "               [--to-traditional[=tw|hk|plain]]\n"
#endif
        ICVCONV_FOLDER_USAGE "               [FILE...]\n";
}

}  // namespace icvconv
