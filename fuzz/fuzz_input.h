// Hands out the bytes of one fuzz input: control values from the front,
// then the rest as text. Reading past the end yields zeros, so every
// input, however short, is a valid plan.
#ifndef FUZZ_FUZZ_INPUT_H
#define FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <span>

class fuzz_input {
  public:
    fuzz_input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint16_t u16() {
        const uint16_t lo = byte();
        return static_cast<uint16_t>(lo | (byte() << 8));
    }

    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }

    std::span<const uint8_t> take(size_t n) {
        if (n > size_ - pos_)
            n = size_ - pos_;
        std::span<const uint8_t> s(data_ + pos_, n);
        pos_ += n;
        return s;
    }

    std::span<const uint8_t> rest() { return take(size_ - pos_); }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

#endif
