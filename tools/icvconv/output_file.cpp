#include "tools/icvconv/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/fd_stream.h"
#include "tools/icvconv/quoting.h"

namespace icvconv {

namespace {

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input that is the output file, or null.
const std::string *input_that_is(const struct stat &out, const std::vector<std::string> &inputs) {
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

// Opens an existing file without emptying it, or creates it; says which.
int open_keeping_contents(const std::string &path, bool &created) {
    created = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST)
        return fd;
    // A symbolic link to nothing yet, or a file created meanwhile: opened
    // as the shell's > would open it.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

OutputFile OutputFile::open(const std::string &output, const std::vector<std::string> &inputs) {
    OutputFile file;
    const bool to_standard_output = output.empty() || output == "-";
    file.name_ = to_standard_output ? std::string("(standard output)") : quoted_name(output);
    if (to_standard_output) {
        file.fd_ = 1;
    } else {
        file.path_ = output;
        file.fd_ = open_keeping_contents(output, file.created_);
        file.committed_ = false;
    }
    if (file.fd_ < 0) {
        file.error_ = file.name_ + ": " + std::strerror(errno);
        return file;
    }
    struct stat out {};
    if (::fstat(file.fd_, &out) != 0) {
        file.error_ = file.name_ + ": " + std::strerror(errno);
    } else if (S_ISREG(out.st_mode)) {
        // Reading a file while writing it loses it or grows it without end.
        if (const std::string *input = input_that_is(out, inputs)) {
            std::string name = *input != "-"        ? quoted_name(*input)
                               : to_standard_output ? std::string("(standard input)")
                                                    : file.name_;
            file.error_ = name + ": input file is output file";
        }
    } else {
        file.committed_ = true;  // nothing to keep in a device or a pipe
    }
    if (!file.error_.empty() && !to_standard_output) {
        if (file.created_)
            ::unlink(output.c_str());
        ::close(file.fd_);
        file.fd_ = -1;
    }
    return file;
}

OutputFile::OutputFile(OutputFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      error_(std::move(other.error_)),
      created_(other.created_),
      committed_(other.committed_) {}

OutputFile::~OutputFile() {
    if (fd_ > 2)
        ::close(fd_);
}

bool OutputFile::replace_old_contents() {
    if (committed_)
        return true;
    if (!created_ && ::ftruncate(fd_, 0) != 0)
        return false;
    committed_ = true;
    return true;
}

bool OutputFile::write(std::span<const char> bytes) {
    if (bytes.empty())
        return true;
    return replace_old_contents() && icv::fd_writer(fd_)(bytes);
}

void OutputFile::converted() {
    replace_old_contents();
}

std::string OutputFile::finish() {
    if (fd_ < 0 || fd_ == 1)
        return {};
    std::string error;
    if (::close(fd_) != 0)
        error = name_ + ": " + std::strerror(errno);
    fd_ = -1;
    // Nothing came of the run: a file that was not there is not left behind.
    if (created_ && !committed_)
        ::unlink(path_.c_str());
    return error;
}

}  // namespace icvconv
