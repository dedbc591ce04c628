// A heap block of exactly the requested size, so that AddressSanitizer
// reports the first byte read or written past the end. Never null, even
// when empty: a null input pointer would turn a conversion into a flush.
#ifndef FUZZ_EXACT_BUFFER_H
#define FUZZ_EXACT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

class exact_buffer {
  public:
    explicit exact_buffer(size_t size)
        : data_(static_cast<char *>(std::malloc(size))), size_(size) {
        if (data_ == nullptr)
            data_ = static_cast<char *>(std::malloc(1));
        if (data_ == nullptr)
            std::abort();
    }
    explicit exact_buffer(std::span<const uint8_t> bytes) : exact_buffer(bytes.size()) {
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
    }
    exact_buffer(const exact_buffer &) = delete;
    exact_buffer &operator=(const exact_buffer &) = delete;
    ~exact_buffer() { std::free(data_); }

    char *data() const { return data_; }
    size_t size() const { return size_; }
    char *end() const { return data_ + size_; }

  private:
    char *data_;
    size_t size_;
};

#endif
