// The C library's module interface: gconv_init, gconv and gconv_end. One
// step converts through our module between the C library's UCS-4 and one
// code set of the table, either way; the C library chains it with its own
// steps for every other character set. Our modules speak UTF-8 on the
// Unicode side, which the step translates from and to UCS-4.
//
// The C library keeps no per-descriptor data for a module beyond one small
// mbstate_t, and offers no hook when a descriptor is closed. So a step
// holds no conversion across calls: each call takes an open conversion of
// the module, converts, writes out whatever the module still holds, and
// gives the conversion back. Two things wait in the mbstate_t instead. A
// character at the end of a call that the module holds because it may
// combine with the next one: its bytes are handed to the module first in
// the next call, so that a composition cut between two calls still
// combines. And, in a step that passes its output on, the rest of the
// output of a code of two characters when the next step took only the
// first: it goes on first in the next call.
#include <errno.h>
#include <gconv.h>
#include <string.h>
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gconv/adapter_table.h"
#include "gconv/module_loader.h"
#include "generic_iconv/generic_iconv.h"

namespace {

using icv::gconv::LoadedModule;

constexpr std::size_t failed_call = static_cast<std::size_t>(-1);

// The behaviour that the C library's error-handling flags ask for.
int flags_of(int gconv_flags) {
    bool translit = (gconv_flags & __GCONV_TRANSLIT) != 0;
    bool ignore = (gconv_flags & __GCONV_IGNORE_ERRORS) != 0;
    // //TRANSLIT//IGNORE: transliterate, and drop what has no transliteration.
    if (translit && ignore)
        return NON_ID_TRANSLIT | ILLEGAL_SKIP | NON_ID_TRANSLIT_SKIP;
    if (translit)
        return NON_ID_TRANSLIT;
    if (ignore)
        return ILLEGAL_SKIP | NON_ID_SKIP;
    return 0;
}

int status_of_errno(int error) {
    switch (error) {
        case E2BIG:
            return __GCONV_FULL_OUTPUT;
        case EINVAL:
            return __GCONV_INCOMPLETE_INPUT;
        default:
            // EILSEQ, and anything unexpected: the C library's callers know only
            // these four outcomes, and take any other as a broken invariant.
            return __GCONV_ILLEGAL_INPUT;
    }
}

// The bytes of a held character, kept in the descriptor's state word:
// __count holds their number, __value their bytes.
struct HeldTail {
    unsigned char bytes[4];
    int len = 0;
};

HeldTail take_held(__mbstate_t *state) {
    HeldTail held;
    if (state->__count > 0 && state->__count <= 4) {
        held.len = state->__count;
        std::memcpy(held.bytes, state->__value.__wchb, static_cast<std::size_t>(held.len));
    }
    std::memset(state, 0, sizeof *state);
    return held;
}

void keep_held(__mbstate_t *state, const unsigned char *bytes, int len) {
    std::memset(state, 0, sizeof *state);
    state->__count = len;
    std::memcpy(state->__value.__wchb, bytes, static_cast<std::size_t>(len));
}

// The module's output for `bytes` alone, flush included.
std::size_t output_alone(LoadedModule *module, void *cd, const unsigned char *bytes, int len,
                         char *out, std::size_t room) {
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(bytes));
    std::size_t inleft = static_cast<std::size_t>(len);
    char *outp = out;
    std::size_t outleft = room;
    module->iconv(cd, &inp, &inleft, &outp, &outleft);
    module->iconv(cd, nullptr, nullptr, &outp, &outleft);
    return room - outleft;
}

// Writes out what the module still holds, then leaves it reset. Fails only
// when that does not fit. With `state`, a held last character (the `tail`
// of the input) that is all the module holds goes to the state instead.
bool flush_held(LoadedModule *module, void *cd, unsigned char **out, unsigned char *outend,
                __mbstate_t *state = nullptr, const unsigned char *tail = nullptr,
                int tail_len = 0) {
    char held[512];
    char *p = held;
    std::size_t room = sizeof held;
    module->iconv(cd, nullptr, nullptr, &p, &room);
    std::size_t n = static_cast<std::size_t>(p - held);
    if (n == 0)
        return true;
    if (state != nullptr && tail_len > 0 && tail_len <= 4) {
        char alone[512];
        if (output_alone(module, cd, tail, tail_len, alone, sizeof alone) == n &&
            std::memcmp(held, alone, n) == 0) {
            keep_held(state, tail, tail_len);
            return true;
        }
    }
    if (n > static_cast<std::size_t>(outend - *out))
        return false;
    std::memcpy(*out, held, n);
    *out += n;
    return true;
}

// Where the last UTF-8 character of [begin, end) starts (end if empty).
const unsigned char *last_character(const unsigned char *begin, const unsigned char *end) {
    const unsigned char *p = end;
    while (p > begin && end - p < 4 && (*--p & 0xC0) == 0x80) {
    }
    return p;
}

// The number of characters in [begin, end) that conversions with the flags
// of `cd` do not convert identically, for a piece whose count was not 0:
// the module counts their bytes, iconv(3) callers count characters. Two
// fresh conversions go through the piece side by side, one in runs and the
// other one character at a time through the runs that have such characters;
// `fed` is what the piece's conversion was given first.
std::size_t irreversible_characters(LoadedModule *module, void *cd, const HeldTail *fed,
                                    const unsigned char *begin, const unsigned char *end) {
    constexpr std::size_t run_length = 256;
    // Room for the longest output of a run: a transliteration of a few
    // characters for one of two bytes.
    unsigned char scratch[run_length * 16];
    int flags = 0;
    module->iconvctl(cd, CTL_GET_BEHAVIOR, &flags);
    void *runs = take_conversion(module, flags);
    void *single = module->open_attr(flags, nullptr);
    if (single == reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1)))
        single = nullptr;
    auto call = [&](void *c, const unsigned char *p, std::size_t n, const unsigned char **stop) {
        char *inp = const_cast<char *>(reinterpret_cast<const char *>(p));
        char *outp = reinterpret_cast<char *>(scratch);
        std::size_t inleft = n;
        std::size_t outleft = sizeof scratch;
        errno = 0;
        std::size_t result = module->iconv(c, &inp, &inleft, &outp, &outleft);
        *stop = reinterpret_cast<const unsigned char *>(inp);
        return result;
    };
    std::size_t chars = 0;
    if (runs != nullptr && single != nullptr) {
        const unsigned char *stop;
        if (fed != nullptr && fed->len > 0) {
            call(runs, fed->bytes, static_cast<std::size_t>(fed->len), &stop);
            call(single, fed->bytes, static_cast<std::size_t>(fed->len), &stop);
        }
        for (const unsigned char *p = begin; p < end;) {
            const unsigned char *run_end =
                static_cast<std::size_t>(end - p) > run_length ? p + run_length : end;
            std::size_t result = call(runs, p, static_cast<std::size_t>(run_end - p), &stop);
            if (stop == p)
                break;
            if (result == 0 && stop == run_end) {
                call(single, p, static_cast<std::size_t>(run_end - p), &stop);
                p = run_end;
                continue;
            }
            // The run had such a character, or ended inside one: one at a
            // time up to where the run stopped.
            for (const unsigned char *run_stop = stop; p < run_stop;) {
                std::size_t n = 1;
                const unsigned char *q;
                for (;;) {
                    result = call(single, p, n, &q);
                    if (result == failed_call && errno == EINVAL && p + n < run_stop) {
                        ++n;
                        continue;
                    }
                    break;
                }
                if (result != failed_call && result > 0)
                    ++chars;
                if (q == p) {
                    p = run_stop;
                    break;
                }
                p = q;
            }
        }
        // Back to the initial state, for the spare.
        char *outp = reinterpret_cast<char *>(scratch);
        std::size_t outleft = sizeof scratch;
        module->iconv(runs, nullptr, nullptr, &outp, &outleft);
    }
    if (runs != nullptr)
        give_back_conversion(module, runs);
    if (single != nullptr)
        module->close(single);
    // The module saw at least one.
    return chars > 0 ? chars : 1;
}

// One call of the module over [*in, inend) into [*out, outend), ending with
// a flush, so that the conversion holds nothing afterwards. Adds the
// number of characters converted non-identically to *count.
int convert_piece(LoadedModule *module, void *cd, const unsigned char **in,
                  const unsigned char *inend, unsigned char **out, unsigned char *outend,
                  std::size_t *count, __mbstate_t *keep_state = nullptr,
                  const HeldTail *fed = nullptr) {
    const unsigned char *in_start = *in;
    unsigned char *out_start = *out;
    for (unsigned char *limit = outend;;) {
        char *inp = const_cast<char *>(reinterpret_cast<const char *>(*in));
        char *outp = reinterpret_cast<char *>(*out);
        std::size_t inleft = static_cast<std::size_t>(inend - *in);
        std::size_t outleft = static_cast<std::size_t>(limit - *out);
        errno = 0;
        std::size_t result = module->iconv(cd, &inp, &inleft, &outp, &outleft);
        int error = result == failed_call ? (errno != 0 ? errno : EILSEQ) : 0;
        *in = reinterpret_cast<const unsigned char *>(inp);
        *out = reinterpret_cast<unsigned char *>(outp);
        // Unless illegal input follows, the character before the point where
        // the call stopped (the end, a cut character, a full output) may be
        // waiting for the next one.
        const bool may_wait = (error == 0 && *in == inend) || error == EINVAL || error == E2BIG;
        const unsigned char *tail = last_character(in_start, *in);
        int tail_len = static_cast<int>(*in - tail);
        if (tail_len == 0 && fed != nullptr) {
            // Nothing of the piece went in: what waits is what was fed.
            tail = fed->bytes;
            tail_len = fed->len;
        }
        if (flush_held(module, cd, out, outend, may_wait ? keep_state : nullptr, tail, tail_len)) {
            if (error != 0)
                return status_of_errno(error);
            if (result > 0)
                *count += irreversible_characters(module, cd, fed, in_start, *in);
            return __GCONV_EMPTY_INPUT;
        }
        // What the module held does not fit: convert less and try again.
        *in = in_start;
        *out = out_start;
        if (limit == out_start)
            return __GCONV_FULL_OUTPUT;
        limit = out_start + (limit - out_start) / 2;
    }
}

// Hands a held character back to the module, which takes it up again.
bool feed_held(LoadedModule *module, void *cd, const HeldTail &held, unsigned char **out,
               unsigned char *outend) {
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(held.bytes));
    std::size_t inleft = static_cast<std::size_t>(held.len);
    char *outp = reinterpret_cast<char *>(*out);
    std::size_t outleft = static_cast<std::size_t>(outend - *out);
    std::size_t result = module->iconv(cd, &inp, &inleft, &outp, &outleft);
    if (result == failed_call || inleft != 0) {
        char scratch[512];
        char *p = scratch;
        std::size_t room = sizeof scratch;
        module->iconv(cd, nullptr, nullptr, &p, &room);  // back to the initial state
        return false;
    }
    *out = reinterpret_cast<unsigned char *>(outp);
    return true;
}

// Converts the one code at *in alone into `code_out`, giving the module one
// byte more while it finds the code cut. Its output is *n bytes.
int convert_code(LoadedModule *module, void *cd, const unsigned char **in,
                 const unsigned char *inend, unsigned char (&code_out)[64], std::size_t *n,
                 std::size_t *count) {
    const unsigned char *code_in = *in;
    const unsigned char *code_end = code_in + 1;
    unsigned char *p;
    int status;
    do {
        *in = code_in;
        p = code_out;
        status = convert_piece(module, cd, in, code_end, &p, code_out + sizeof code_out, count);
    } while (status == __GCONV_INCOMPLETE_INPUT && code_end++ < inend);
    *n = static_cast<std::size_t>(p - code_out);
    return status;
}

// The input cursor and the pending output after the next step took only
// [round_out, taken) of a round whose output began with `pending_len` bytes
// left over from an earlier call and went on with the conversion of
// [round_in, ...). The input is converted again up to the last whole code
// whose output the next step took. A code of two characters may have been
// taken in part (the next step's output filled up between them): its input
// is consumed, and the rest of its output waits in `state` for the next
// call. False when that rest does not fit there.
bool rewind_to_taken(LoadedModule *module, void *cd, const unsigned char *round_in,
                     const unsigned char **in, const unsigned char *inend, unsigned char *round_out,
                     int pending_len, const unsigned char *taken, std::size_t *count,
                     __mbstate_t *state) {
    *in = round_in;
    unsigned char *pending_end = round_out + pending_len;
    if (taken < pending_end) {
        keep_held(state, taken, static_cast<int>(pending_end - taken));
        return true;
    }
    unsigned char *out = pending_end;
    convert_piece(module, cd, in, inend, &out, const_cast<unsigned char *>(taken), count);
    while (out < taken && *in < inend) {
        // The output of the code at the cursor reaches past what was taken.
        unsigned char code_out[64];
        std::size_t n;
        const unsigned char *code_in = *in;
        convert_code(module, cd, in, inend, code_out, &n, count);
        if (*in == code_in)
            return false;
        std::size_t wanted = static_cast<std::size_t>(taken - out);
        if (n <= wanted) {
            out += n;
            continue;
        }
        if (n - wanted > sizeof state->__value) {
            *in = code_in;
            return false;
        }
        keep_held(state, code_out + wanted, static_cast<int>(n - wanted));
        return true;
    }
    return true;
}

// The characters of the UTF-8 text [begin, end).
std::size_t characters_in(const unsigned char *begin, const unsigned char *end) {
    std::size_t n = 0;
    for (const unsigned char *p = begin; p < end; ++p)
        n += (*p & 0xC0) != 0x80;
    return n;
}

// The length of the UTF-8 form of `c`.
std::size_t utf8_length(std::uint32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the module's UTF-8 text [p, end), whole characters, as the C
// library's UCS-4 at `out`: four bytes for each byte at most.
unsigned char *put_ucs4(const unsigned char *p, const unsigned char *end, unsigned char *out) {
    while (p < end) {
        std::uint32_t c = *p++;
        int more = c < 0xC0 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (more > 0)
            c &= 0x3Fu >> more;
        for (; more > 0 && p < end; --more)
            c = (c << 6) | (*p++ & 0x3Fu);
        std::memcpy(out, &c, sizeof c);
        out += sizeof c;
    }
    return out;
}

// convert_piece for a step that writes UCS-4 to [*out, outend): the module
// writes UTF-8 into a buffer of at most a quarter of the room left, so that
// its output always fits once decoded. Where that is too little for the
// next code, the codes go one at a time, each written when its characters
// fit. With `hold`, a code of two characters with room for the first is
// consumed, and its second waits there.
int convert_piece_ucs4(LoadedModule *module, void *cd, const unsigned char **in,
                       const unsigned char *inend, unsigned char **out, unsigned char *outend,
                       std::size_t *count, __mbstate_t *hold = nullptr) {
    unsigned char utf8[8192];
    while (*in < inend) {
        std::size_t room = static_cast<std::size_t>(outend - *out) / 4;
        if (room > sizeof utf8)
            room = sizeof utf8;
        const unsigned char *before = *in;
        unsigned char *u = utf8;
        int status = convert_piece(module, cd, in, inend, &u, utf8 + room, count);
        *out = put_ucs4(utf8, u, *out);
        if (status != __GCONV_FULL_OUTPUT)
            return status;
        if (*in == before)
            break;
    }
    int status = __GCONV_EMPTY_INPUT;
    while (*in < inend) {
        unsigned char code_out[64];
        std::size_t n;
        std::size_t code_count = 0;
        const unsigned char *code_in = *in;
        status = convert_code(module, cd, in, inend, code_out, &n, &code_count);
        std::size_t n4 = 4 * characters_in(code_out, code_out + n);
        std::size_t fit = static_cast<std::size_t>(outend - *out) / 4 * 4;
        if (n4 > fit) {
            if (hold == nullptr || fit == 0 || n4 - fit > sizeof hold->__value) {
                *in = code_in;
                return __GCONV_FULL_OUTPUT;
            }
            unsigned char code_ucs4[4 * sizeof code_out];
            put_ucs4(code_out, code_out + n, code_ucs4);
            std::memcpy(*out, code_ucs4, fit);
            *out += fit;
            keep_held(hold, code_ucs4 + fit, static_cast<int>(n4 - fit));
            *count += code_count;
            return __GCONV_FULL_OUTPUT;
        }
        *out = put_ucs4(code_out, code_out + n, *out);
        *count += code_count;
        if (status != __GCONV_EMPTY_INPUT)
            return status;
    }
    return status;
}

// rewind_to_taken for a step that writes UCS-4: the words taken are read
// back as the length of their UTF-8 form, which the module's output is
// converted again up to, in pieces through a buffer. Of a code whose
// characters were taken in part, the rest waits in `state` as UCS-4.
bool rewind_ucs4_to_taken(LoadedModule *module, void *cd, const unsigned char *round_in,
                          const unsigned char **in, const unsigned char *inend,
                          unsigned char *round_out, int pending_len, const unsigned char *taken,
                          std::size_t *count, __mbstate_t *state) {
    *in = round_in;
    unsigned char *pending_end = round_out + pending_len;
    if (taken < pending_end) {
        keep_held(state, taken, static_cast<int>(pending_end - taken));
        return true;
    }
    std::size_t utf8_taken = 0;
    for (const unsigned char *p = pending_end; taken - p >= 4; p += 4) {
        std::uint32_t c;
        std::memcpy(&c, p, sizeof c);
        utf8_taken += utf8_length(c);
    }
    unsigned char utf8[8192];
    std::size_t utf8_done = 0;
    const unsigned char *out = pending_end;  // the UCS-4 form of utf8_done
    while (utf8_done < utf8_taken) {
        std::size_t room = utf8_taken - utf8_done;
        if (room > sizeof utf8)
            room = sizeof utf8;
        const unsigned char *before = *in;
        unsigned char *u = utf8;
        convert_piece(module, cd, in, inend, &u, utf8 + room, count);
        utf8_done += static_cast<std::size_t>(u - utf8);
        out += 4 * characters_in(utf8, u);
        if (*in == before)
            break;
    }
    while (out < taken && *in < inend) {
        // The characters of the code at the cursor reach past what was taken.
        unsigned char code_out[64];
        unsigned char code_ucs4[4 * sizeof code_out];
        std::size_t n;
        const unsigned char *code_in = *in;
        convert_code(module, cd, in, inend, code_out, &n, count);
        if (*in == code_in)
            return false;
        std::size_t n4 =
            static_cast<std::size_t>(put_ucs4(code_out, code_out + n, code_ucs4) - code_ucs4);
        std::size_t wanted = static_cast<std::size_t>(taken - out);
        if (n4 <= wanted) {
            out += n4;
            continue;
        }
        if (n4 - wanted > sizeof state->__value) {
            *in = code_in;
            return false;
        }
        keep_held(state, code_ucs4 + wanted, static_cast<int>(n4 - wanted));
        return true;
    }
    return true;
}

// The conversion function of the step after this one. The C library hides
// the addresses of functions from loaded modules; a module's own function
// can be had again from the loader.
__gconv_fct next_function(const __gconv_step *next) {
    if (next->__shlib_handle == nullptr)
        return next->__fct;
    // A step found through the C library's cache of gconv-modules carries
    // no module name; the loaded-module record that its handle points to
    // starts with the module's file name.
    const char *name = next->__modname;
    if (name == nullptr)
        name = *reinterpret_cast<const char *const *>(next->__shlib_handle);
    if (name == nullptr)
        return nullptr;
    void *library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    auto fct = reinterpret_cast<__gconv_fct>(dlsym(library, "gconv"));
    dlclose(library);
    return fct;
}

int convert_call(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                 const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
                 int consume_incomplete);
int convert_from_internal(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                          const unsigned char *inend, unsigned char **outbufstart,
                          size_t *irreversible, int consume_incomplete);

}  // namespace

extern "C" {

int gconv_init(__gconv_step *step) {
    using namespace icv::gconv;
    for (const CodeSetRow &row : code_set_rows) {
        bool to_row = strcmp(step->__from_name, internal_name) == 0 &&
                      strcmp(step->__to_name, row.gconv_name) == 0;
        bool from_row = strcmp(step->__from_name, row.gconv_name) == 0 &&
                        strcmp(step->__to_name, internal_name) == 0;
        if (!to_row && !from_row)
            continue;
        LoadedModule *module =
            to_row ? load_module("UTF-8", row.module_name) : load_module(row.module_name, "UTF-8");
        if (module == nullptr)
            return __GCONV_NOCONV;
        // A step to one of our code sets reads the C library's UCS-4 and
        // gives the module UTF-8 (the module's source side is UTF-8); a step
        // from one decodes the module's UTF-8 into UCS-4.
        step->__data = module;
        // Big5 characters take one or two bytes, UCS-4 ones four; escapes
        // and transliterations may write more for one character, and a
        // Big5-HKSCS code of two characters writes two words.
        step->__min_needed_from = to_row ? 4 : 1;
        step->__max_needed_from = to_row ? 4 : 2;
        step->__min_needed_to = to_row ? 1 : 4;
        step->__max_needed_to = to_row ? 16 : 8;
        step->__stateful = 0;
        return __GCONV_OK;
    }
    return __GCONV_NOCONV;
}

// The module stays loaded for the next step: the C library ends and sets up
// steps with its descriptors, and the loader keeps modules anyway.
void gconv_end(__gconv_step *step) {
    step->__data = nullptr;
}

int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
          const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
          int do_flush, int consume_incomplete) {
    auto *module = static_cast<LoadedModule *>(step->__data);
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    __gconv_fct next = last ? nullptr : next_function(step + 1);
    // Without the next step, or without memory for a conversion, the call
    // cannot be made. iconv(3) turns only a few outcomes into errno and
    // stops the process on any other; a bad descriptor (EBADF) is the one
    // that fits.
    if (!last && next == nullptr)
        return __GCONV_ILLEGAL_DESCRIPTOR;
    std::size_t ignored = 0;
    if (irreversible == nullptr)
        irreversible = &ignored;
    // The last step writes to the caller's buffer: room that runs past the
    // end of memory is refused before the module sees it, as a bad argument
    // (EINVAL).
    if (last && outbufstart == nullptr && data->__outbufend < data->__outbuf)
        return __GCONV_INCOMPLETE_INPUT;

    if (do_flush) {
        // Only a held character, or output that the next step has not yet
        // taken, is pending; the reset (do_flush 2) drops it.
        HeldTail held = take_held(data->__statep);
        int status = __GCONV_OK;
        if (held.len > 0 && do_flush == 1 && !last) {
            const unsigned char *p = held.bytes;
            const unsigned char *end = held.bytes + held.len;
            status =
                next(step + 1, data + 1, &p, end, nullptr, irreversible, 0, consume_incomplete);
            if (status == __GCONV_EMPTY_INPUT)
                status = __GCONV_OK;
            if (p != end)
                keep_held(data->__statep, p, static_cast<int>(end - p));
        } else if (held.len > 0 && do_flush == 1 && !module->utf8_source) {
            // The rest of a code of two characters, as UCS-4.
            if (held.len > data->__outbufend - data->__outbuf) {
                keep_held(data->__statep, held.bytes, held.len);
                return __GCONV_FULL_OUTPUT;
            }
            std::memcpy(data->__outbuf, held.bytes, static_cast<std::size_t>(held.len));
            data->__outbuf += held.len;
        } else if (held.len > 0 && do_flush == 1) {
            void *cd = take_conversion(module, flags_of(data->__flags));
            if (cd == nullptr)
                return __GCONV_ILLEGAL_DESCRIPTOR;
            unsigned char *outbuf = data->__outbuf;
            if (!feed_held(module, cd, held, &outbuf, data->__outbufend) ||
                !flush_held(module, cd, &outbuf, data->__outbufend)) {
                keep_held(data->__statep, held.bytes, held.len);
                status = __GCONV_FULL_OUTPUT;
            }
            give_back_conversion(module, cd);
            if (last)
                data->__outbuf = outbuf;
        }
        if (last || status != __GCONV_OK)
            return status;
        return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, do_flush,
                    consume_incomplete);
    }

    if (module->utf8_source)
        return convert_from_internal(step, data, inptrp, inend, outbufstart, irreversible,
                                     consume_incomplete);
    return convert_call(step, data, inptrp, inend, outbufstart, irreversible, consume_incomplete);
}

}  // extern "C"

namespace {

// A conversion call over [*inptrp, inend), which holds the module's source
// code set (UTF-8 for a step from the C library's UCS-4). A step from one of
// our code sets writes UCS-4, the others write the module's output as is.
int convert_call(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                 const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
                 int consume_incomplete) {
    auto *module = static_cast<LoadedModule *>(step->__data);
    const bool ucs4_out = !module->utf8_source;
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    __gconv_fct next = last ? nullptr : next_function(step + 1);
    void *cd = take_conversion(module, flags_of(data->__flags));
    if (cd == nullptr)
        return __GCONV_ILLEGAL_DESCRIPTOR;

    unsigned char *outbuf = outbufstart != nullptr ? *outbufstart : data->__outbuf;
    unsigned char *const outend = data->__outbufend;
    // Only the last step writes to the caller's buffer, and only a UTF-8
    // source has characters that wait for the next one.
    __mbstate_t *keep_state =
        last && outbufstart == nullptr && module->utf8_source ? data->__statep : nullptr;
    HeldTail held;
    if (keep_state != nullptr) {
        held = take_held(keep_state);
        if (held.len > 0 && !feed_held(module, cd, held, &outbuf, outend)) {
            keep_held(keep_state, held.bytes, held.len);
            give_back_conversion(module, cd);
            return __GCONV_FULL_OUTPUT;
        }
    }
    // The last step writing UCS-4 to the caller's buffer: the rest of a code
    // of two characters from the call before goes on first.
    __mbstate_t *hold = last && outbufstart == nullptr && ucs4_out ? data->__statep : nullptr;
    if (hold != nullptr) {
        HeldTail rest = take_held(hold);
        if (rest.len > outend - outbuf) {
            keep_held(hold, rest.bytes, rest.len);
            give_back_conversion(module, cd);
            return __GCONV_FULL_OUTPUT;
        }
        std::memcpy(outbuf, rest.bytes, static_cast<std::size_t>(rest.len));
        outbuf += rest.len;
    }
    // Output that an earlier call converted but the next step did not take
    // goes on first.
    int pending_len = 0;
    if (!last && outbufstart == nullptr) {
        HeldTail pending = take_held(data->__statep);
        std::memcpy(outbuf, pending.bytes, static_cast<std::size_t>(pending.len));
        outbuf += pending.len;
        pending_len = pending.len;
    }
    int status;
    for (;;) {
        const unsigned char *round_in = *inptrp;
        unsigned char *round_out = outbuf - pending_len;
        std::size_t count = 0;
        status = ucs4_out
                     ? convert_piece_ucs4(module, cd, inptrp, inend, &outbuf, outend, &count, hold)
                     : convert_piece(module, cd, inptrp, inend, &outbuf, outend, &count, keep_state,
                                     &held);

        if (outbufstart != nullptr) {
            // Called to convert into a buffer of the caller's: no chaining.
            *outbufstart = outbuf;
            *irreversible += count;
            break;
        }
        ++data->__invocation_counter;
        if (last) {
            data->__outbuf = outbuf;
            *irreversible += count;
            break;
        }
        if (outbuf > round_out) {
            const unsigned char *outerr = round_out;
            int result = next(step + 1, data + 1, &outerr, outbuf, nullptr, irreversible, 0,
                              consume_incomplete);
            if (result != __GCONV_EMPTY_INPUT) {
                if (outerr != outbuf) {
                    count = 0;
                    auto rewind = ucs4_out ? rewind_ucs4_to_taken : rewind_to_taken;
                    if (!rewind(module, cd, round_in, inptrp, inend, round_out, pending_len, outerr,
                                &count, data->__statep))
                        result = __GCONV_ILLEGAL_INPUT;
                }
                *irreversible += count;
                status = result;
                break;
            }
        }
        *irreversible += count;
        pending_len = 0;
        // This step's own buffer was full and has been passed on: go on.
        if (status != __GCONV_FULL_OUTPUT)
            break;
        outbuf = data->__outbuf;
    }
    give_back_conversion(module, cd);
    return status;
}

// Writes the UTF-8 form of `c` (at most 0x1FFFFF) at `out`.
unsigned char *put_utf8(std::uint32_t c, unsigned char *out) {
    if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A conversion call over the C library's UCS-4 (one 32-bit word in the
// machine's order per character), which the module takes as UTF-8: in
// pieces through a buffer, the input cursor moving by the characters that
// each piece consumed.
int convert_from_internal(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                          const unsigned char *inend, unsigned char **outbufstart,
                          size_t *irreversible, int consume_incomplete) {
    unsigned char utf8[4096];
    const unsigned char *in = *inptrp;
    int status = __GCONV_EMPTY_INPUT;
    while (in < inend) {
        const unsigned char *p = in;
        unsigned char *u = utf8;
        while (inend - p >= 4 && utf8 + sizeof utf8 - u >= 4) {
            std::uint32_t c;
            std::memcpy(&c, p, sizeof c);
            // The C library's UTF-8 step lets old five- and six-byte forms
            // through: like any value above U+10FFFF, a character without a
            // code, which the module reads in the four-byte form.
            if (c > 0x1FFFFF)
                c = 0x110000;
            u = put_utf8(c, u);
            p += 4;
        }
        if (p == in) {
            // A cut word, which the C library's own steps never pass on.
            status = __GCONV_INCOMPLETE_INPUT;
            break;
        }
        const unsigned char *taken = utf8;
        status = convert_call(step, data, &taken, u, outbufstart, irreversible, consume_incomplete);
        in += 4 * characters_in(utf8, taken);
        if (status != __GCONV_EMPTY_INPUT)
            break;
    }
    *inptrp = in;
    return status;
}

}  // namespace
