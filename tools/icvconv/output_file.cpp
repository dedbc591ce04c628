#include "tools/icvconv/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/icvconv/quoting.h"

namespace icvconv {

namespace {

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The input that is the output file, or null.
const std::string *input_that_is(const struct stat &out, const std::vector<std::string> &inputs)
{
    static const std::string standard_input = "-";
    if (inputs.empty()) {
        struct stat in {};
        return ::fstat(0, &in) == 0 && same_file(in, out) ? &standard_input : nullptr;
    }
    for (const std::string &input : inputs) {
        struct stat in {};
        int found = input == "-" ? ::fstat(0, &in) : ::stat(input.c_str(), &in);
        if (found == 0 && same_file(in, out))
            return &input;
    }
    return nullptr;
}

}  // namespace

OutputFile open_output(const std::string &output, const std::vector<std::string> &inputs)
{
    OutputFile file;
    const bool to_standard_output = output.empty() || output == "-";
    file.name = to_standard_output ? std::string("(standard output)") : quoted_name(output);
    file.fd = to_standard_output ? 1 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (file.fd < 0) {
        file.error = file.name + ": " + std::strerror(errno);
        return file;
    }
    struct stat out {};
    if (::fstat(file.fd, &out) != 0) {
        file.error = file.name + ": " + std::strerror(errno);
    } else if (S_ISREG(out.st_mode)) {
        // Reading a file while writing it loses it or grows it without end.
        if (const std::string *input = input_that_is(out, inputs)) {
            std::string name = *input != "-" ? quoted_name(*input)
                               : to_standard_output ? std::string("(standard input)")
                                                    : file.name;
            file.error = name + ": input file is output file";
        } else if (!to_standard_output && ::ftruncate(file.fd, 0) != 0) {
            file.error = file.name + ": " + std::strerror(errno);
        }
    }
    if (!file.error.empty() && !to_standard_output) {
        ::close(file.fd);
        file.fd = -1;
    }
    return file;
}

}  // namespace icvconv
