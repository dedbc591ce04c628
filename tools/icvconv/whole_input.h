// One input whole, for the one-shot conversion of --string, and the room
// for its output.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace icvconv {

// Memory mapped anonymously: its pages cost nothing until written, so
// room reserved for the worst case costs only what is used, and it grows
// in place without copying.
class Pages {
  public:
    Pages() = default;
    Pages(const Pages &) = delete;
    Pages &operator=(const Pages &) = delete;
    ~Pages();

    // At least `size` bytes, the first `keep` of them kept; false when
    // memory ran out (the pages held so far stay).
    bool reserve(std::size_t size, std::size_t keep = 0);
    char *data() const { return static_cast<char *>(base_); }
    std::size_t size() const { return size_; }
    std::span<char> span() const { return {data(), size_}; }

  private:
    void *base_ = nullptr;
    std::size_t size_ = 0;
};

// All of a descriptor's bytes, read with read(2) whatever it is: a regular
// file that shrinks or grows meanwhile yields what read(2) gives, never a
// fault as a mapped file would.
class WholeInput {
  public:
    // Reads all of `fd`; on failure is_open() is false and error() says why
    // (ENOMEM when memory ran out). `size_hint`: the expected size.
    explicit WholeInput(int fd, std::size_t size_hint = 0);
    WholeInput(const WholeInput &) = delete;
    WholeInput &operator=(const WholeInput &) = delete;

    bool is_open() const { return error_ == 0; }
    int error() const { return error_; }
    std::string_view bytes() const { return {pages_.data(), size_}; }

  private:
    Pages pages_;
    std::size_t size_ = 0;
    int error_ = 0;
};

}  // namespace icvconv
