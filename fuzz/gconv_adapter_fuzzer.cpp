// Fuzzes the iconv(3) adapter through the C library's own iconv, alone and
// in chains with a second step: any input,
// cut into pieces of any sizes with output room of any sizes, converts
// without a crash, reports only the errno values iconv(3) documents, keeps
// its cursors inside the buffers, and gives the output of one whole call.
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Outcome {
    std::string out;
    int error = 0;            // 0, EILSEQ or EINVAL (at the end of the input)
    std::size_t stopped = 0;  // input offset of the error
};

const char *const code_sets[] = {"ICV-BIG5", "ICV-CP950", "ICV-BIG5-HKSCS"};
const char *const suffixes[] = {"", "//TRANSLIT", "//IGNORE", "//TRANSLIT//IGNORE"};

// Converts `in` with the piece and room sizes that `plan` yields, carrying
// an incomplete sequence over to the next piece as callers do.
Outcome convert(iconv_t cd, const std::vector<uint8_t> &in, fuzz_input *plan, bool ignoring) {
    Outcome o;
    std::size_t fed = 0, done = 0;
    std::vector<char> carry;
    char room[64];
    bool starved = false;  // the last call had too little room to write anything
    std::size_t calls = 0;
    for (;;) {
        std::size_t piece = plan ? 1 + plan->byte() % 16 : in.size();
        std::size_t take = std::min(piece, in.size() - fed);
        carry.insert(carry.end(), in.begin() + fed, in.begin() + fed + take);
        fed += take;
        const bool at_end = fed == in.size();
        char *inp = carry.data();
        std::size_t inleft = carry.size();
        while (inleft > 0) {
            std::size_t outsize = plan && !starved ? 1 + plan->byte() % sizeof room : sizeof room;
            char *outp = room;
            std::size_t outleft = outsize;
            char *before = inp;
            // Each call converts something or makes room for the next.
            FUZZ_CHECK(++calls <= 4 * (in.size() + 16));
            errno = 0;
            std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
            FUZZ_CHECK(inp >= before && inp <= carry.data() + carry.size());
            FUZZ_CHECK(outp >= room && outp <= room + outsize);
            o.out.append(room, outp);
            starved = false;
            if (r != static_cast<std::size_t>(-1))
                continue;
            FUZZ_CHECK(errno == E2BIG || errno == EILSEQ || errno == EINVAL);
            if (errno == E2BIG) {
                // With room for any one character, a call always makes progress.
                FUZZ_CHECK(outp > room || outsize < 16);
                starved = outp == room;
                continue;
            }
            // Under //IGNORE the C library's own steps skip illegal input
            // and still fail the call, after converting what follows.
            if (errno == EILSEQ && ignoring && inp > before)
                continue;
            if (errno == EINVAL && !at_end)
                break;
            o.error = errno;
            o.stopped = done + static_cast<std::size_t>(inp - carry.data());
            return o;
        }
        done += static_cast<std::size_t>(inp - carry.data());
        carry.erase(carry.begin(), carry.begin() + (inp - carry.data()));
        if (at_end)
            break;
    }
    char *outp = room;
    std::size_t outleft = sizeof room;
    // The flush may write what a chain still held, and count it.
    FUZZ_CHECK(iconv(cd, nullptr, nullptr, &outp, &outleft) != static_cast<std::size_t>(-1));
    o.out.append(room, outp);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The C library reads GCONV_PATH once, at its first conversion.
    static const bool path_set = setenv("GCONV_PATH", ICV_GCONV_DIR, 1) == 0;
    FUZZ_CHECK(path_set);

    fuzz_input input(data, size);
    const uint8_t choice = input.byte();
    const std::string code_set = code_sets[((choice >> 2) & 3) % 3];
    const bool reverse = (choice & 0x10) != 0;
    // The other side: UTF-8, where our step is the whole conversion one way
    // and comes before the C library's UTF-8 step the other, or a chain
    // through a second step, the C library's or ours.
    const unsigned other = (choice >> 5) & 3;
    const std::string suffix = suffixes[choice & 3];
    const char *const reverse_targets[] = {"UTF-8", "UTF-16LE", "ICV-BIG5", "ICV-BIG5-HKSCS"};
    const std::string to =
        reverse ? reverse_targets[other] + (other >= 2 ? suffix : "") : code_set + suffix;
    const std::string from = reverse ? code_set : other == 1 ? "UTF-16LE" : "UTF-8";
    const std::size_t text_len = input.byte();
    std::span<const uint8_t> text = input.take(text_len);
    const std::vector<uint8_t> in(text.begin(), text.end());

    iconv_t whole_cd = iconv_open(to.c_str(), from.c_str());
    if (whole_cd == reinterpret_cast<iconv_t>(-1))
        return 0;  // that module is not built
    iconv_t pieces_cd = iconv_open(to.c_str(), from.c_str());
    FUZZ_CHECK(pieces_cd != reinterpret_cast<iconv_t>(-1));

    // A step of the C library's reads the input in front of ours.
    const bool ignoring = to.find("//IGNORE") != std::string::npos && !reverse;
    Outcome whole = convert(whole_cd, in, nullptr, ignoring);
    Outcome pieces = convert(pieces_cd, in, &input, ignoring);
    FUZZ_CHECK(whole.error == pieces.error);
    FUZZ_CHECK(whole.stopped == pieces.stopped);
    FUZZ_CHECK(whole.out == pieces.out);
    iconv_close(whole_cd);
    iconv_close(pieces_cd);
    return 0;
}
