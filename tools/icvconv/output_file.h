// The output of a run, checked against the inputs before anything is lost.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace icvconv {

// Opens `output` ("" or "-": standard output) for writing. When it is a
// regular file that is also one of `inputs` ("-" and no inputs at all
// mean standard input), compared by device and inode, the run is refused
// and the file is left as it was.
//
// A named file keeps its old contents until there is something to put in
// its place: it is emptied at the first write, or by finish() after an
// input was converted whole without any output. A file that did not exist
// and received nothing is removed again.
class OutputFile {
  public:
    static OutputFile open(const std::string &output, const std::vector<std::string> &inputs);

    OutputFile(OutputFile &&other) noexcept;
    OutputFile &operator=(OutputFile &&) = delete;
    OutputFile(const OutputFile &) = delete;
    ~OutputFile();

    int fd() const { return fd_; }
    const std::string &name() const { return name_; }  // for messages
    const std::string &error() const {
        return error_;
    }  // non-empty: the open failed, nothing changed

    // Writes all of `bytes`; false with errno on failure.
    bool write(std::span<const char> bytes);
    // An input was converted whole: its output, even empty, replaces the old contents.
    void converted();
    // Closes the file. Empty on success, otherwise the message.
    std::string finish();

  private:
    OutputFile() = default;
    bool replace_old_contents();

    int fd_ = -1;  // 1 for standard output
    std::string path_;
    std::string name_;
    std::string error_;
    bool created_ = false;  // the file did not exist before this run
    bool committed_ =
        true;  // the run has given the file its contents (always so for standard output)
};

}  // namespace icvconv
