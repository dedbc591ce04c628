/*
 * The per-character conversion cycle, written once as a template over
 * how it reaches the two encodings. `Codecs` supplies the four calls on
 * the road of every character (read, to UCS-4, from UCS-4, write);
 * everything rarer goes through the descriptor slots of the state.
 *
 * slot_codecs below calls through the descriptors and serves
 * _generic_iconv; an instantiation whose Codecs call the encoding
 * functions directly converts the same way without indirect calls.
 */
#ifndef GENERIC_ICONV_CONVERSION_LOOP_H
#define GENERIC_ICONV_CONVERSION_LOOP_H

#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/icv_assert.h"

/*
 * Reaches both encodings through the descriptor slots. A Codecs type may
 * also offer convert_run: it converts, from the cursors on, every
 * character that the cycle would read, convert to one target inc and
 * write without any policy, hook or flag taking part, and stops in front
 * of the first character that needs more (or at the end of the input or
 * the output room). The engine calls it only while no flag, table or
 * wide form asks for per-character work; a composition table counts as
 * none when it is run_compose_table, whose sequences the run converter
 * knows to stop in front of, and nothing of a composition is held.
 */
struct slot_codecs {
    static constexpr bool has_run_converter = false;
    static constexpr const compose_record *run_compose_table = nullptr;
    static void convert_run(generic_iconv_state *, char **, size_t *, char **, size_t *) {}

    static int read(generic_iconv_state *st, const unsigned char *in, size_t n, unsigned *inc) {
        return generic_read_source(st, in, n, inc);
    }
    static int inc_to_ucs4(generic_iconv_state *st, unsigned *ucs4, size_t *ucs4_len,
                           unsigned inc) {
        return st->from_enc->inc_to_ucs4(ucs4, ucs4_len, inc);
    }
    static int ucs4_to_inc(generic_iconv_state *st, unsigned *inc, const unsigned *ucs4,
                           size_t ucs4_len) {
        return st->to_enc->ucs4_to_inc(inc, ucs4, ucs4_len);
    }
    static int write(generic_iconv_state *st, unsigned inc, unsigned char *out, size_t n) {
        return st->to_wchar ? st->to_enc->output_wchar(st, inc, out, n)
                            : st->to_enc->output_char(st, inc, out, n);
    }
};

namespace generic_loop {

inline void source_checkpoint(generic_iconv_state *st) {
    if (st->from_enc->udata_checkpoint)
        st->from_enc->udata_checkpoint(st->from_enc_udata);
}

inline void source_rollback(generic_iconv_state *st) {
    if (st->from_enc->udata_rollback)
        st->from_enc->udata_rollback(st->from_enc_udata);
}

/* Record of a placeholder, or null; over-long records are never honoured. */
inline const compose_record *decomposition_of(const generic_iconv_state *st, unsigned w) {
    for (unsigned i = 0; i < st->compose_table_len; ++i) {
        const compose_record *r = &st->compose_table[i];
        if (r->result == w && r->seq_len <= GENERIC_COMPOSE_MAX)
            return r;
    }
    return nullptr;
}

/* Writes one staging buffer all or nothing; failure shows in _errno. */
template <class Codecs>
inline void output_staged(generic_iconv_state *st, const unsigned *incs, size_t len, char **outbuf,
                          size_t *outbytesleft) {
    if (st->to_enc->udata_checkpoint)
        st->to_enc->udata_checkpoint(st->to_enc_udata);
    char *const saved_out = *outbuf;
    const size_t saved_left = *outbytesleft;
    const bool decompose = st->compose_table != nullptr && st->compose_dir == 1;

    auto write_one = [&](unsigned w) {
        int n = Codecs::write(st, w, reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft);
        if (n <= 0)
            return false;
        *outbuf += n;
        *outbytesleft -= static_cast<size_t>(n);
        return true;
    };

    for (size_t i = 0; i < len / 4; ++i) {
        const unsigned w = incs[i];
        bool ok = true;
        if (decompose && w >= GENERIC_COMPOSE_PLACEHOLDER_MIN) {
            const compose_record *r = decomposition_of(st, w);
            if (r == nullptr || r->seq_len == 0)
                continue;
            unsigned seq[GENERIC_COMPOSE_MAX];
            memcpy(seq, r->seq, sizeof seq);
            for (unsigned j = 0; ok && j < r->seq_len; ++j)
                ok = write_one(seq[j]);
        } else {
            ok = write_one(w);
        }
        if (!ok) {
            *outbuf = saved_out;
            *outbytesleft = saved_left;
            if (st->to_enc->udata_rollback)
                st->to_enc->udata_rollback(st->to_enc_udata);
            return;
        }
    }
}

enum class hex_outcome { restored, held, none, wrote_held, no_room };

/*
 * Looks for a hex escape at the caller's position. Characters that earlier
 * calls held in hex_buf stand in front of this call's input and are
 * examined first, so that an escape is found wherever the input was cut.
 * When the escape fails, only its first character is given up: one held
 * character goes out as text (wrote_held, a unit of output of its own)
 * and the next cycle examines afresh from the character after it; with
 * nothing held, the loop converts the character at the caller's position
 * (none). Reads with the plain source reader.
 */
template <class Codecs>
inline hex_outcome hex_step(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                            char **outbuf, size_t *outbytesleft) {
    const encoding_desc *src = st->from_enc;
    const int held = st->hex_len;
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(*inbuf);
    size_t src_len = *inbytesleft;

    for (int matched = 0;;) {
        unsigned c = GENERIC_NO_CHAR;
        int len = 0;
        bool accepted = true;
        if (matched < held) {
            c = st->hex_buf[matched];
        } else {
            len = Codecs::read(st, cursor, src_len, &c);
            st->hex_buf[matched] = c;
            accepted = st->_errno == 0 && len != 0;
        }
        if (accepted) {
            const unsigned first = st->hex_buf[0];
            const unsigned *prefix = nullptr;
            if ((st->flags & NON_ID_FROM_HEX) && first == src->non_id_prefix[0])
                prefix = src->non_id_prefix;
            if ((st->flags & ILLEGAL_FROM_HEX) && first == src->illegal_prefix[0])
                prefix = src->illegal_prefix;
            accepted = prefix != nullptr &&
                       (matched < 4 ? c == prefix[matched] : src->hex_to_int(c) != -1);
        }
        if (!accepted)
            break;
        if (matched >= held) {
            cursor += len;
            src_len -= static_cast<size_t>(len);
        }
        if (++matched == 6) {
            assert_in("_generic_iconv", *outbytesleft > 0);
            **outbuf = static_cast<char>(toDecml(st, st->hex_buf[4], st->hex_buf[5]));
            ++*outbuf;
            --*outbytesleft;
            st->hex_restored = 1;
            *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(cursor));
            *inbytesleft = src_len;
            st->hex_len = 0;
            return hex_outcome::restored;
        }
        if (matched > held && src_len == 0) {
            *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(cursor));
            *inbytesleft = 0;
            st->hex_len = matched;
            return hex_outcome::held;
        }
    }

    /* No escape here: nothing read from the input in this step is consumed. */
    st->_errno = 0;
    source_rollback(st);
    st->_errno = 0;
    if (held == 0)
        return hex_outcome::none;
    if (!generic_write_held(st, st->hex_buf, 1, outbuf, outbytesleft))
        return hex_outcome::no_room;
    memmove(st->hex_buf, st->hex_buf + 1, static_cast<size_t>(held - 1) * sizeof st->hex_buf[0]);
    st->hex_len = held - 1;
    return hex_outcome::wrote_held;
}

/* The conversion call with input present. */
template <class Codecs>
size_t convert(generic_iconv_state *st, char **caller_inbuf, size_t *caller_inbytesleft,
               char **caller_outbuf, size_t *caller_outbytesleft) {
    /* The cursors live in locals, which the compiler can keep in registers;
       the caller's variables receive them whenever the call returns. */
    char *in = *caller_inbuf, *out = *caller_outbuf;
    size_t in_left = *caller_inbytesleft, out_left = *caller_outbytesleft;
    char **const inbuf = &in, **const outbuf = &out;
    size_t *const inbytesleft = &in_left, *const outbytesleft = &out_left;
    auto return_cursors = [&] {
        *caller_inbuf = in;
        *caller_inbytesleft = in_left;
        *caller_outbuf = out;
        *caller_outbytesleft = out_left;
    };

    /* Characters that need nothing but their plain conversion may go
       through the codecs' own run converter, when the state asks for no
       per-character work of the engine. */
    const bool plain_runs = Codecs::has_run_converter && st->direct_inc_conv == nullptr &&
                            st->compose_table == Codecs::run_compose_table && !st->from_wchar &&
                            !st->to_wchar;

    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;

    if (*inbytesleft != 0 && !generic_release_unsought_escape(st, outbuf, outbytesleft)) {
        return_cursors();
        errno = E2BIG;
        return static_cast<size_t>(-1);
    }

    unsigned stage[GENERIC_STAGE_WORDS];
    unsigned ucs4[GENERIC_UCS4_WORDS];

    if (*inbytesleft != 0 && *outbytesleft != 0) {
        for (;;) {
            const unsigned char *src = reinterpret_cast<const unsigned char *>(*inbuf);
            size_t src_len = *inbytesleft;
            unsigned inc = GENERIC_NO_CHAR;
            size_t staged = 0;
            size_t read_len;
            bool einval_absorbed = false;
            /* What the composition held before this character, restored
               when the character's output does not fit. */
            unsigned held_before[GENERIC_COMPOSE_MAX];
            int held_before_len = -1;

            if (plain_runs && !(st->flags & (ILLEGAL_FROM_HEX | NON_ID_FROM_HEX)) &&
                st->compose_len == 0) {
                Codecs::convert_run(st, inbuf, inbytesleft, outbuf, outbytesleft);
                if (*inbytesleft == 0 || *outbytesleft == 0)
                    break;
                src = reinterpret_cast<const unsigned char *>(*inbuf);
                src_len = *inbytesleft;
            }

            source_checkpoint(st);

            const bool composing = st->compose_table != nullptr && st->compose_dir == 0;
            /* Held composition characters come first: the hex step must not
               consume input ahead of them. */
            if ((st->flags & (ILLEGAL_FROM_HEX | NON_ID_FROM_HEX)) &&
                !(composing && st->compose_len > 0)) {
                const hex_outcome h =
                    hex_step<Codecs>(st, inbuf, inbytesleft, outbuf, outbytesleft);
                if (h == hex_outcome::restored || h == hex_outcome::wrote_held)
                    goto next_char;
                if (h == hex_outcome::held)
                    break;
                if (h == hex_outcome::no_room) {
                    return_cursors();
                    errno = E2BIG;
                    return static_cast<size_t>(-1);
                }
            }

            {
                int n;
                if (composing) {
                    memcpy(held_before, st->compose_buf, sizeof held_before);
                    held_before_len = st->compose_len;
                    compose_refuted refuted;
                    n = generic_read_compose_char(st, src, src_len, &inc, &refuted);
                    if (refuted.len > 0) {
                        /* Given up: the held characters go out as text, then
                           this position is converted afresh with nothing held,
                           so it may start a sequence or an escape itself. */
                        st->_errno = 0;
                        if (!generic_write_held_compose(st, refuted.incs, refuted.len, outbuf,
                                                        outbytesleft)) {
                            memcpy(st->compose_buf, refuted.incs, sizeof refuted.incs);
                            st->compose_len = refuted.len;
                            break;
                        }
                        source_rollback(st);
                        st->_errno = 0;
                        goto next_char;
                    }
                } else {
                    n = Codecs::read(st, src, src_len, &inc);
                }
                read_len = static_cast<size_t>(n);
            }

            if (st->_errno != 0) {
                const bool einval = st->_errno == EINVAL;
                if (!(st->_errno == EILSEQ || (einval && st->via_iconvstr)))
                    break;
                if (!generic_illegal_policy(st, stage, &staged, src, read_len))
                    break;
                einval_absorbed = einval;
                goto write_char;
            }

            if (inc == 0) {
                if (st->via_iconvstr) {
                    if (!(st->flags & SKIP_NUL))
                        break;
                } else {
                    stage[0] = 0;
                    staged = 4;
                }
                goto write_char;
            }

            if (inc == GENERIC_NO_CHAR) {
                *inbuf += read_len;
                *inbytesleft -= read_len;
                goto next_char;
            }

            if (st->from_enc == st->to_enc) {
                stage[0] = inc;
                staged = 4;
            } else if (st->direct_inc_conv != nullptr) {
                const int r = st->direct_inc_conv(&stage[0], inc);
                if (r == -1)
                    goto illegal_char;
                if (r == 0) {
                    size_t ucs4_len = 0;
                    Codecs::inc_to_ucs4(st, ucs4, &ucs4_len, inc);
                    process_non_identical(st, stage, &staged, src, read_len, ucs4, ucs4_len);
                } else {
                    staged = 4;
                }
            } else {
                size_t ucs4_len = 0;
                if (Codecs::inc_to_ucs4(st, ucs4, &ucs4_len, inc) <= 0)
                    goto illegal_char;
                const int r = Codecs::ucs4_to_inc(st, stage, ucs4, ucs4_len);
                if (r > 0)
                    staged = static_cast<size_t>(r);
                else
                    process_non_identical(st, stage, &staged, src, read_len, ucs4, ucs4_len);
            }
            goto write_char;

        illegal_char:
            if (!generic_illegal_policy(st, stage, &staged, src, read_len)) {
                st->_errno = EILSEQ;
                break;
            }

        write_char:
            output_staged<Codecs>(st, stage, staged, outbuf, outbytesleft);
            if (st->_errno == E2BIG) {
                /* The character stays unconsumed, and so does what it completed. */
                if (held_before_len >= 0) {
                    memcpy(st->compose_buf, held_before, sizeof held_before);
                    st->compose_len = held_before_len;
                }
                break;
            }
            if (einval_absorbed) {
                assert_in("_generic_iconv", st->via_iconvstr);
                read_len = src_len;
            }
            st->saved_len = 0;
            *inbuf += read_len;
            *inbytesleft -= read_len;

        next_char:
            if (*inbytesleft == 0 || *outbytesleft == 0)
                break;
        }
    }

    /* End of the call. */
    return_cursors();
    if (st->_errno != 0) {
        source_rollback(st);
        if (st->_errno != 0) {
            errno = st->_errno;
            return static_cast<size_t>(-1);
        }
    }
    if (*inbytesleft > 0 && *outbytesleft == 0) {
        st->_errno = E2BIG;
        errno = E2BIG;
        return static_cast<size_t>(-1);
    }
    return st->non_id_count;
}

}  // namespace generic_loop

/* The conversion call and the flush call, as _generic_iconv does them. */
template <class Codecs>
size_t generic_iconv_with(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft) {
    if (st == nullptr) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (inbuf == nullptr || *inbuf == nullptr)
        return generic_iconv_reset(st, outbuf, outbytesleft);
    return generic_loop::convert<Codecs>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

#endif
