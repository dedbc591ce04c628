// One input whole, for the one-shot conversion of --string.
#pragma once

#include <cstddef>
#include <string_view>

namespace icvconv {

// A regular file is mapped, so that its bytes are not copied; anything
// else (a pipe, a terminal) is read into memory that grows in place.
class WholeInput {
public:
    // Reads all of `fd`; on failure is_open() is false and error() says why
    // (ENOMEM when memory ran out).
    explicit WholeInput(int fd);
    WholeInput(const WholeInput &) = delete;
    WholeInput &operator=(const WholeInput &) = delete;
    ~WholeInput();

    bool is_open() const { return error_ == 0; }
    int error() const { return error_; }
    std::string_view bytes() const { return {static_cast<const char *>(base_), size_}; }

private:
    bool map_regular_file(int fd);
    bool read_all(int fd);

    void *base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // bytes to unmap
    int error_ = 0;
};

}  // namespace icvconv
