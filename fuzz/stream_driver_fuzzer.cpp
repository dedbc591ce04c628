// Drives the host's stream driver over the module, with block sizes,
// short reads, output buffer sizes, driver options and a flag word of
// the fuzzer's choosing. Whatever the driver does with them, the stream
// must come out as the module's one call over the whole input followed
// by the flush: the same output, the same stop and the same offset, and
// the same count of non-identical bytes, for every flag word. A cut-off
// end under a treatment comes out after that, as the module's one-shot
// call treats it.
//
// Input layout: flag word (2 bytes, little-endian), block size (1 byte,
// 0 for the default), output buffer size (1 byte, 0 for the default),
// options (1 byte), read count n (1 byte), n read lengths (1 byte each,
// used in turn), then the text.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/exact_buffer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "generic_iconv/generic_iconv.h"
#include "host/conversion.h"
#include "host/module.h"
#include "host/stream_driver.h"

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);

// The module's entry points, linked into this program.
const std::shared_ptr<const icv::Module> &module() {
    static const std::shared_ptr<const icv::Module> linked =
        icv::Module::linked_in(icv::ModuleEntryPoints{_icv_open, _icv_open_attr, _icv_iconv,
                                                      _icv_close, _icv_iconvctl, _icv_iconvstr},
                               "UTF-8%BIG5 (linked in)");
    return linked;
}

// What the module does with the whole input in one call, then the flush.
struct one_call {
    std::string output;
    int error = 0;        // 0, EILSEQ or EINVAL
    size_t consumed = 0;  // where it stopped
    size_t non_identical = 0;
};

one_call convert_in_one_call(std::string_view text, int flags) {
    void *cd = _icv_open_attr(flags, nullptr);
    FUZZ_CHECK(cd != reinterpret_cast<void *>(-1));
    one_call r;
    // Six bytes of escape per input byte, and held escape characters.
    const size_t room = 6 * text.size() + 16;
    exact_buffer in(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
    exact_buffer out(room);
    char *ip = in.data();
    size_t il = in.size();
    char *op = out.data();
    size_t ol = room;
    errno = 0;
    const size_t result = _icv_iconv(cd, &ip, &il, &op, &ol);
    if (result == FAILED) {
        r.error = errno;
        FUZZ_CHECK(r.error == EILSEQ || r.error == EINVAL);
    } else {
        r.non_identical = result;
    }
    r.consumed = text.size() - il;
    FUZZ_CHECK(_icv_iconv(cd, nullptr, nullptr, &op, &ol) == 0);
    r.output.assign(out.data(), room - ol);
    _icv_close(cd);
    return r;
}

size_t size_of(uint8_t b) {
    return b == 0 ? icv::StreamOptions{}.block_size : b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in(data, size);
    const int flags = in.u16();
    icv::StreamOptions options;
    options.block_size = size_of(in.byte());
    options.output_size = size_of(in.byte());
    const uint8_t option_bits = in.byte();
    options.utf8_source = (option_bits & 1) != 0;
    options.count_characters = (option_bits & 2) != 0;
    options.cut_off_end = static_cast<icv::CutOffEnd>((option_bits >> 2) & 3);
    const std::span<const uint8_t> reads = in.take(in.byte());
    const std::span<const uint8_t> rest = in.rest();
    const std::string_view text(reinterpret_cast<const char *>(rest.data()), rest.size());

    icv::OpenResult opened = icv::Conversion::open(module(), flags);
    FUZZ_CHECK(opened);
    FUZZ_CHECK(opened.conversion->behavior() == flags);

    // Short reads of the chosen lengths, in turn.
    size_t pos = 0;
    size_t read_calls = 0;
    auto reader = [&](std::span<char> buf) -> std::ptrdiff_t {
        FUZZ_CHECK(!buf.empty());
        size_t n = std::min(buf.size(), text.size() - pos);
        if (!reads.empty())
            n = std::min<size_t>(n, std::max<uint8_t>(reads[read_calls % reads.size()], 1));
        ++read_calls;
        std::copy_n(text.data() + pos, n, buf.data());
        pos += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    std::string output;
    auto writer = [&](std::span<const char> bytes) {
        FUZZ_CHECK(!bytes.empty());
        output.append(bytes.data(), bytes.size());
        return true;
    };
    const icv::StreamReport report =
        icv::convert_stream(*opened.conversion, reader, writer, options);

    const one_call whole = convert_in_one_call(text, flags);
    if (whole.error == EINVAL && options.cut_off_end != icv::CutOffEnd::stop) {
        FUZZ_CHECK(report.status == icv::StreamStatus::done);
        FUZZ_CHECK(report.cut_off_end_treated);
        FUZZ_CHECK(report.cut_off_offset == whole.consumed);
        const std::string_view tail = text.substr(whole.consumed);
        std::string treated;
        if (options.cut_off_end == icv::CutOffEnd::replace) {
            treated = icv::convert_whole_string(*module(), tail, SUBST_INVALID).text;
        } else if (options.cut_off_end == icv::CutOffEnd::hex) {
            for (unsigned char b : tail) {
                static constexpr char digits[] = "0123456789ABCDEF";
                treated += std::string("IL--") + digits[b >> 4] + digits[b & 0xF];
            }
        }
        FUZZ_CHECK(output == whole.output + treated);
        FUZZ_CHECK(report.bytes_written == output.size());
        return 0;
    }
    FUZZ_CHECK(output == whole.output);
    FUZZ_CHECK(report.bytes_written == output.size());
    FUZZ_CHECK(!report.cut_off_end_treated);
    switch (report.status) {
        case icv::StreamStatus::done:
            FUZZ_CHECK(whole.error == 0);
            FUZZ_CHECK(report.bytes_read == text.size());
            FUZZ_CHECK(report.non_identical_exact);
            FUZZ_CHECK(report.non_identical_bytes == whole.non_identical);
            break;
        case icv::StreamStatus::illegal_input:
            FUZZ_CHECK(whole.error == EILSEQ);
            FUZZ_CHECK(report.offset == whole.consumed);
            break;
        case icv::StreamStatus::incomplete_input:
            FUZZ_CHECK(whole.error == EINVAL);
            FUZZ_CHECK(report.offset == whole.consumed);
            break;
        default:
            FUZZ_CHECK(!"the driver failed otherwise");
    }
    return 0;
}
