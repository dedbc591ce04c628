// icvconv: converts files or standard input through a conversion module.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/codeset_names.h"
#include "host/conversion.h"
#include "host/fd_stream.h"
#include "host/module_search.h"
#include "host/stream_driver.h"
#include "tools/icvconv/options.h"

namespace {

using icvconv::Options;
using icvconv::UnmappedPolicy;

constexpr int exit_ok = 0;
constexpr int exit_conversion_error = 1;
constexpr int exit_trouble = 2;  // usage, unknown conversion, unreadable or unwritable file

void say(const std::string &message) { std::fprintf(stderr, "icvconv: %s\n", message.c_str()); }

std::string display_name(const std::string &input)
{
    return input == "-" ? std::string("(standard input)") : input;
}

bool is_utf8(std::string_view name) { return icv::canonical_code_set_name(name) == "UTF-8"; }

const char *unmapped_verb(UnmappedPolicy policy)
{
    switch (policy) {
    case UnmappedPolicy::skip: return "dropped";
    case UnmappedPolicy::hex: return "written as hex escapes";
    case UnmappedPolicy::translit: return "transliterated or replaced";
    case UnmappedPolicy::error:
    case UnmappedPolicy::replace: break;
    }
    return "replaced";
}

class Run {
public:
    Run(const Options &options, icv::Conversion &conversion, int out_fd, std::string out_name)
        : o_(options), conversion_(conversion), out_fd_(out_fd), out_name_(std::move(out_name))
    {
    }

    // Converts every input in turn; a conversion error stops the run, an
    // unreadable file is reported and skipped.
    int all_inputs()
    {
        std::vector<std::string> inputs = o_.inputs;
        if (inputs.empty())
            inputs.push_back("-");
        int status = exit_ok;
        for (const std::string &input : inputs) {
            int result = one_input(input);
            status = std::max(status, result);
            if (result == exit_conversion_error || write_failed_)
                break;
        }
        return status;
    }

private:
    int one_input(const std::string &input)
    {
        std::string name = display_name(input);
        int fd = 0;
        if (input != "-") {
            fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                say(name + ": " + std::strerror(errno));
                return exit_trouble;
            }
        }
        int status = o_.string_mode ? convert_as_string(fd, name) : convert_as_stream(fd, name);
        if (fd != 0)
            ::close(fd);
        return status;
    }

    int convert_as_stream(int fd, const std::string &name)
    {
        icv::StreamOptions stream;
        stream.block_size = o_.block_size;
        stream.output_size = o_.output_size;
        // Counting characters costs one module call per character: only on request.
        stream.utf8_source = is_utf8(o_.from);
        stream.count_characters = o_.stats;
        icv::StreamReport report =
            icv::convert_stream(conversion_, icv::fd_reader(fd), icv::fd_writer(out_fd_), stream);

        switch (report.status) {
        case icv::StreamStatus::done:
            break;
        case icv::StreamStatus::illegal_input:
            say(name + ": illegal input sequence at byte " + std::to_string(report.offset));
            break;
        case icv::StreamStatus::incomplete_input:
            say(name + ": incomplete input sequence at byte " + std::to_string(report.offset));
            break;
        case icv::StreamStatus::read_failed:
            say(name + ": read error: " + std::strerror(report.error));
            break;
        case icv::StreamStatus::write_failed:
            write_failed_ = true;
            say(out_name_ + ": write error: " + std::strerror(report.error));
            break;
        case icv::StreamStatus::conversion_failed:
            say(name + ": conversion failed: " + std::strerror(report.error));
            break;
        }
        summarize(name, report.bytes_read, report.bytes_written, report.non_identical_bytes,
                  report.non_identical_exact, report.chars_counted, report.non_identical_chars);

        switch (report.status) {
        case icv::StreamStatus::done: return exit_ok;
        case icv::StreamStatus::read_failed:
        case icv::StreamStatus::write_failed: return exit_trouble;
        default: return exit_conversion_error;
        }
    }

    int convert_as_string(int fd, const std::string &name)
    {
        std::string input;
        if (!read_all(fd, input)) {
            say(name + ": read error: " + std::strerror(errno));
            return exit_trouble;
        }
        icv::StringConversion result = icv::convert_whole_string(conversion_.module(), input, o_.flags());
        if (!icv::fd_writer(out_fd_)(result.text)) {
            write_failed_ = true;
            say(out_name_ + ": write error: " + std::strerror(errno));
            return exit_trouble;
        }
        int status = exit_ok;
        if (result.stopped_at_nul) {
            // The string ends at a NUL: the rest would be lost without a word.
            say(name + ": NUL byte at byte " + std::to_string(result.step.consumed) +
                " ends the string; the rest is not converted (see --skip-nul)");
            status = exit_conversion_error;
        } else if (result.step.error == EILSEQ) {
            say(name + ": illegal input sequence at byte " + std::to_string(result.step.consumed));
            status = exit_conversion_error;
        } else if (result.step.error == EINVAL) {
            say(name + ": incomplete input sequence at byte " + std::to_string(result.step.consumed));
            status = exit_conversion_error;
        } else if (result.step.error != 0) {
            say(name + ": conversion failed: " + std::strerror(result.step.error));
            status = exit_conversion_error;
        }
        // A failed one-shot call reports no count.
        summarize(name, input.size(), result.text.size(), result.step.non_identical, result.step.ok(), false, 0);
        return status;
    }

    static bool read_all(int fd, std::string &data)
    {
        icv::StreamReader read = icv::fd_reader(fd);
        char block[64 * 1024];
        for (;;) {
            std::ptrdiff_t n = read(block);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            data.append(block, static_cast<std::size_t>(n));
        }
    }

    // --stats reports every input; without it, silently replaced characters
    // still earn a warning unless the user chose a policy or -s.
    void summarize(const std::string &name, std::uint64_t in, std::uint64_t out, std::uint64_t bytes,
                   bool exact, bool chars_counted, std::uint64_t chars)
    {
        std::string what;
        if (chars_counted)
            what = plural(chars, "character") + " (" + plural(bytes, "byte") + ")";
        else
            what = std::string(exact ? "" : "at least ") + plural(bytes, "byte") + " of input";
        what += " without a " + o_.to + " equivalent ";
        if (o_.stats) {
            say(name + ": " + plural(in, "byte") + " read, " + plural(out, "byte") + " written; " + what +
                unmapped_verb(o_.unmapped_policy()));
        } else if (bytes > 0 && !o_.silent && !o_.unmapped &&
                   o_.unmapped_policy() == UnmappedPolicy::replace) {
            say(name + ": warning: " + what + "replaced (see --unmapped; -s silences this)");
        }
    }

    static std::string plural(std::uint64_t n, const char *noun)
    {
        return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
    }

    const Options &o_;
    icv::Conversion &conversion_;
    int out_fd_;
    std::string out_name_;
    bool write_failed_ = false;
};

// A code set name followed by its aliases, as in "BIG5, BIG-5, BIGFIVE".
std::string with_aliases(const std::string &canonical)
{
    std::string names = canonical;
    for (std::string_view alias : icv::code_set_aliases(canonical))
        names.append(", ").append(alias);
    return names;
}

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// One line per installed conversion: "FROM, ALIAS... -> TO, ALIAS...<TAB>PATH".
int list_modules(const std::vector<std::string> &dirs, bool silent)
{
    std::vector<icv::ModuleListing> modules = icv::list_modules(dirs);
    for (const icv::ModuleListing &m : modules)
        std::printf("%s -> %s\t%s\n", with_aliases(m.from).c_str(), with_aliases(m.to).c_str(), m.path.c_str());
    if (modules.empty() && !silent)
        say("no conversion modules found in " + joined(dirs));
    return exit_ok;
}

// After an unknown pair: what would have worked.
void say_what_exists(const std::vector<std::string> &dirs)
{
    std::vector<std::string> pairs;
    for (const icv::ModuleListing &m : icv::list_modules(dirs))
        pairs.push_back(m.from + " to " + m.to);
    if (pairs.empty())
        say("no conversion modules are installed in " + joined(dirs));
    else
        say("available conversions: " + joined(pairs) + " (icvconv -l lists their aliases)");
}

// Opening the output truncates it: refuse when it is one of the inputs.
bool output_is_an_input(const Options &o)
{
    struct stat out {};
    if (o.output.empty() || ::stat(o.output.c_str(), &out) != 0)
        return false;
    for (const std::string &input : o.inputs) {
        struct stat in {};
        if (input != "-" && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    icvconv::ParseResult parsed = icvconv::parse_options(argc, argv);
    if (!parsed.error.empty()) {
        say(parsed.error);
        std::fprintf(stderr, "Try 'icvconv --help' for more information.\n");
        return exit_trouble;
    }
    Options o = parsed.options;
    if (o.help) {
        std::fputs(icvconv::help_text(), stdout);
        return exit_ok;
    }
    if (o.usage) {
        std::fputs(icvconv::usage_text(), stdout);
        return exit_ok;
    }
    if (o.version) {
        std::printf("icvconv %s (module interface version %d)\n", ICVCONV_VERSION,
                    icv::supported_module_version);
        return exit_ok;
    }

    std::vector<std::string> dirs = o.module_dir ? std::vector<std::string>{*o.module_dir}
                                                 : icv::default_module_dirs();
    if (o.list)
        return list_modules(dirs, o.silent);

    icv::LoadResult loaded = icv::find_module(dirs, o.from, o.to);
    if (!loaded) {
        say(loaded.error.message);
        if (loaded.error.kind == icv::LoadErrorKind::not_found)
            say_what_exists(dirs);
        return exit_trouble;
    }
    // Messages name the code sets as the module files do.
    o.from = icv::canonical_code_set_name(o.from);
    o.to = icv::canonical_code_set_name(o.to);
    icv::OpenResult opened = icv::Conversion::open(loaded.module, o.flags());
    if (!opened) {
        say("cannot open conversion from " + o.from + " to " + o.to + ": " + std::strerror(opened.error));
        return exit_trouble;
    }

    if (output_is_an_input(o)) {
        say(o.output + ": output file is also an input file");
        return exit_trouble;
    }
    int out_fd = 1;
    std::string out_name = "(standard output)";
    if (!o.output.empty()) {
        out_fd = ::open(o.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out_fd < 0) {
            say(o.output + ": " + std::strerror(errno));
            return exit_trouble;
        }
        out_name = o.output;
    }

    int status = Run(o, *opened.conversion, out_fd, out_name).all_inputs();
    if (out_fd != 1 && ::close(out_fd) != 0) {
        say(out_name + ": " + std::strerror(errno));
        status = exit_trouble;
    }
    return status;
}
