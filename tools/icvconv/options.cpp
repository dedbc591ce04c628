#include "tools/icvconv/options.h"

#include <charconv>
#include <string_view>

#include "generic_iconv/generic_iconv.h"

namespace icvconv {

IllegalPolicy Options::illegal_policy() const
{
    if (illegal)
        return *illegal;
    return omit_invalid ? IllegalPolicy::skip : IllegalPolicy::stop;
}

UnmappedPolicy Options::unmapped_policy() const
{
    if (unmapped)
        return *unmapped;
    return omit_invalid ? UnmappedPolicy::skip : UnmappedPolicy::replace;
}

int Options::flags() const
{
    int flags = 0;
    switch (illegal_policy()) {
    case IllegalPolicy::stop: break;
    case IllegalPolicy::skip: flags |= ILLEGAL_SKIP; break;
    case IllegalPolicy::replace: flags |= SUBST_INVALID; break;
    case IllegalPolicy::hex: flags |= ILLEGAL_TO_HEX; break;
    }
    switch (unmapped_policy()) {
    case UnmappedPolicy::replace: break;
    case UnmappedPolicy::skip: flags |= NON_ID_SKIP; break;
    case UnmappedPolicy::hex: flags |= NON_ID_TO_HEX; break;
    case UnmappedPolicy::translit: flags |= NON_ID_TRANSLIT; break;
    }
    if (restore_illegal_hex)
        flags |= ILLEGAL_FROM_HEX;
    if (restore_unmapped_hex)
        flags |= NON_ID_FROM_HEX;
    if (skip_nul)
        flags |= SKIP_NUL;
    return flags;
}

namespace {

struct LongOption {
    std::string_view name;
    bool takes_value;
    char short_name;  // 0: long only
};

constexpr LongOption long_options[] = {
    {"from-code", true, 'f'}, {"to-code", true, 't'},     {"output", true, 'o'},
    {"module-dir", true, 'M'}, {"list", false, 'l'},      {"silent", false, 's'},
    {"verbose", false, 'v'},  {"stats", false, 0},        {"illegal", true, 0},
    {"unmapped", true, 0},    {"restore-hex", true, 0},   {"string", false, 0},
    {"skip-nul", false, 0},   {"help", false, 0},         {"version", false, 0},
    {"block-size", true, 0},  {"output-buffer", true, 0},
};

constexpr std::string_view short_with_value = "ftoM";
constexpr std::string_view short_flags = "clsv";

bool parse_size(std::string_view text, std::size_t &value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= (1u << 30);
}

class Parser {
public:
    explicit Parser(const std::vector<std::string> &args) : args_(args) {}

    ParseResult run()
    {
        bool only_files = false;
        for (i_ = 0; i_ < args_.size() && error_.empty(); ++i_) {
            const std::string &arg = args_[i_];
            if (only_files || arg == "-" || arg.empty() || arg[0] != '-')
                result_.options.inputs.push_back(arg);
            else if (arg == "--")
                only_files = true;
            else if (arg.compare(0, 2, "--") == 0)
                long_option(std::string_view(arg).substr(2));
            else
                short_options(std::string_view(arg).substr(1));
        }
        if (error_.empty())
            check();
        result_.error = error_;
        return result_;
    }

private:
    // The value of an option: attached, or the next argument.
    bool value_of(std::string_view option, std::string_view attached, bool has_attached, std::string &value)
    {
        if (has_attached) {
            value = std::string(attached);
            return true;
        }
        if (i_ + 1 >= args_.size()) {
            error_ = "option '" + std::string(option) + "' requires an argument";
            return false;
        }
        value = args_[++i_];
        return true;
    }

    void short_options(std::string_view cluster)
    {
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            char c = cluster[k];
            std::string option = std::string("-") + c;
            if (short_with_value.find(c) != std::string_view::npos) {
                std::string value;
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

    void long_option(std::string_view text)
    {
        std::size_t eq = text.find('=');
        std::string_view name = text.substr(0, eq);
        const LongOption *found = nullptr;
        for (const LongOption &candidate : long_options) {
            if (candidate.name == name)
                found = &candidate;
        }
        std::string option = "--" + std::string(name);
        if (found == nullptr) {
            error_ = "unrecognized option '" + option + "'";
            return;
        }
        std::string value;
        if (!found->takes_value) {
            if (eq != std::string_view::npos)
                error_ = "option '" + option + "' doesn't allow an argument";
            else if (found->short_name != 0)
                apply(found->short_name, option, "");
            else
                apply_long(name, option, "");
            return;
        }
        bool attached = eq != std::string_view::npos;
        if (value_of(option, attached ? text.substr(eq + 1) : std::string_view(), attached, value)) {
            if (found->short_name != 0)
                apply(found->short_name, option, value);
            else
                apply_long(name, option, value);
        }
    }

    void apply(char c, const std::string &option, const std::string &value)
    {
        Options &o = result_.options;
        switch (c) {
        case 'f': o.from = value; break;
        case 't': o.to = value; break;
        case 'o': o.output = value; break;
        case 'M': o.module_dir = value; break;
        case 'c': o.omit_invalid = true; break;
        case 'l': o.list = true; break;
        case 's': o.silent = true; break;
        case 'v': o.stats = true; break;
        default: error_ = "invalid option '" + option + "'"; break;
        }
        if ((c == 'f' || c == 't' || c == 'o' || c == 'M') && value.empty())
            error_ = "option '" + option + "' requires a non-empty argument";
    }

    void bad_value(const std::string &option, const std::string &value, const char *choices)
    {
        error_ = "invalid argument '" + value + "' for '" + option + "' (valid: " + choices + ")";
    }

    void apply_long(std::string_view name, const std::string &option, const std::string &value)
    {
        Options &o = result_.options;
        if (name == "stats") {
            o.stats = true;
        } else if (name == "string") {
            o.string_mode = true;
        } else if (name == "skip-nul") {
            o.skip_nul = true;
        } else if (name == "help") {
            o.help = true;
        } else if (name == "version") {
            o.version = true;
        } else if (name == "illegal") {
            if (value == "stop") o.illegal = IllegalPolicy::stop;
            else if (value == "skip") o.illegal = IllegalPolicy::skip;
            else if (value == "replace") o.illegal = IllegalPolicy::replace;
            else if (value == "hex") o.illegal = IllegalPolicy::hex;
            else bad_value(option, value, "stop, skip, replace, hex");
        } else if (name == "unmapped") {
            if (value == "replace") o.unmapped = UnmappedPolicy::replace;
            else if (value == "skip") o.unmapped = UnmappedPolicy::skip;
            else if (value == "hex") o.unmapped = UnmappedPolicy::hex;
            else if (value == "translit") o.unmapped = UnmappedPolicy::translit;
            else bad_value(option, value, "replace, skip, hex, translit");
        } else if (name == "restore-hex") {
            if (value == "illegal") o.restore_illegal_hex = true;
            else if (value == "unmapped") o.restore_unmapped_hex = true;
            else if (value == "both") o.restore_illegal_hex = o.restore_unmapped_hex = true;
            else bad_value(option, value, "illegal, unmapped, both");
        } else if (name == "block-size") {
            if (!parse_size(value, o.block_size))
                bad_value(option, value, "1 to 1073741824");
        } else if (name == "output-buffer") {
            if (!parse_size(value, o.output_size))
                bad_value(option, value, "1 to 1073741824");
        }
    }

    // Combinations that the module would silently ignore are refused.
    void check()
    {
        const Options &o = result_.options;
        if (o.skip_nul && !o.string_mode) {
            error_ = "--skip-nul needs --string (NUL bytes are converted like any other character)";
        } else if (o.string_mode) {
            bool plain_illegal = o.illegal_policy() == IllegalPolicy::stop ||
                                 o.illegal_policy() == IllegalPolicy::replace;
            if (o.omit_invalid || !plain_illegal || o.unmapped_policy() != UnmappedPolicy::replace ||
                o.restore_illegal_hex || o.restore_unmapped_hex)
                error_ = "--string supports only --illegal=stop|replace and --skip-nul";
        }
    }

    const std::vector<std::string> &args_;
    std::size_t i_ = 0;
    std::string error_;
    ParseResult result_;
};

}  // namespace

ParseResult parse_options(const std::vector<std::string> &args) { return Parser(args).run(); }

ParseResult parse_options(int argc, char **argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return parse_options(args);
}

const char *usage_text()
{
    return "Usage: icvconv [-f FROM] [-t TO] [OPTION...] [FILE...]\n"
           "Convert text from one code set to another through a conversion module.\n"
           "With no FILE, or when FILE is -, read standard input.\n"
           "\n"
           "  -f, --from-code=NAME      code set of the input (default UTF-8)\n"
           "  -t, --to-code=NAME        code set of the output (default BIG5)\n"
           "  -o, --output=FILE         write to FILE instead of standard output\n"
           "  -M, --module-dir=DIR      look for the module FROM%TO.so in DIR only\n"
           "  -l, --list                list the conversion modules found\n"
           "  -c                        drop what cannot be converted\n"
           "                            (--illegal=skip --unmapped=skip)\n"
           "  -s, --silent              suppress warnings\n"
           "  -v, --stats               report counts of replaced characters on stderr\n"
           "      --illegal=POLICY      illegal input: stop (default), skip, replace\n"
           "                            (by \"?\"), hex (as IL--XX escapes)\n"
           "      --unmapped=POLICY     characters without an equivalent: replace\n"
           "                            (default, by \"?\"), skip, hex (as NI--XX\n"
           "                            escapes), translit\n"
           "      --restore-hex=WHICH   turn escapes in the input back into bytes:\n"
           "                            illegal (IL--XX), unmapped (NI--XX), both\n"
           "      --string              convert each input whole, as one string\n"
           "      --skip-nul            with --string: drop NUL bytes instead of\n"
           "                            ending the string at the first one\n"
           "      --help                show this help and exit\n"
           "      --version             show the version and exit\n"
           "\n"
           "Exit status: 0 on success, 1 if a conversion error stopped the\n"
           "conversion, 2 on usage errors, unknown conversions and unreadable or\n"
           "unwritable files.\n";
}

}  // namespace icvconv
