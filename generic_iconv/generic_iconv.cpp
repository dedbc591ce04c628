/*
 * The generic conversion engine: open and close, the conversion call,
 * the flush, and the handling of illegal and non-identical characters.
 * It knows no encoding; everything goes through the descriptor slots.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "encodings/encoding_common.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/icv_assert.h"

static const char GENERIC_HEX_DIGITS[] = "0123456789ABCDEF";

// Sets up the source's private data, then the target's; an encoding without init_udata needs none.
// Returns 0 if a setup fails, and a failed source keeps the target from being tried.
extern "C" int _generic_iconv_open(generic_iconv_state *st) {
    assert(st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL);
    assert(!st->from_wchar || !st->to_wchar);
    assert(st->from_wchar ? (NULL != st->from_enc->read_wchar) : 1);
    assert(st->to_wchar ? (NULL != st->to_enc->output_wchar) : 1);

    int ok = 1;
    if (st->from_enc->init_udata)
        ok = st->from_enc->init_udata(&st->from_enc_udata) > 0;
    if (st->to_enc->init_udata && ok)
        ok = st->to_enc->init_udata(&st->to_enc_udata) > 0;
    /* The transliteration library is not loaded here: the first
       conversion that asks for it loads it (generic_load_transliterator). */
    return ok;
}

// Frees what the encodings allocated but not the state itself. The data pointers go back to null,
// which _generic_iconv_open demands before the same state can be opened again.
extern "C" void _generic_iconv_close(generic_iconv_state *st) {
    assert(st != NULL);
    if (st->from_enc_udata != NULL) {
        free(st->from_enc_udata);
        st->from_enc_udata = NULL;
    }
    if (st->to_enc_udata != NULL) {
        free(st->to_enc_udata);
        st->to_enc_udata = NULL;
    }
    /* The library stays loaded for the other conversions of the process. */
    st->translit_handle = NULL;
    st->transliterate_fn = NULL;
}

extern "C" size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                 char **outbuf, size_t *outbytesleft) {
    return generic_iconv_with<slot_codecs>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

void generic_output_str(generic_iconv_state *st, const unsigned *incs, size_t len, char **outbuf,
                        size_t *outbytesleft) {
    generic_loop::output_staged<slot_codecs>(st, incs, len, outbuf, outbytesleft);
}

// Converts source incs to target incs. Both lengths count bytes, four to an inc, so two characters
// come in as len 8. The asserts demand that every character exists in the target, which is why
// held composition characters go through compose_held_to_incs instead.
void incs_to_incs(generic_iconv_state *st, unsigned *out, size_t *out_len, const unsigned *incs,
                  size_t len) {
    *out_len = 0;
    size_t words = 0;
    for (size_t i = 0; i < len / 4; ++i) {
        int ret_len;
        if (st->direct_inc_conv != NULL) {
            ret_len = st->direct_inc_conv(&out[words], incs[i]);
            assert(ret_len > 0);
            ++words;
        } else {
            unsigned ucs4[GENERIC_UCS4_WORDS];
            size_t ucs4_len = 0;
            ret_len = st->from_enc->inc_to_ucs4(ucs4, &ucs4_len, incs[i]);
            assert(ret_len > 0);
            ret_len = st->to_enc->ucs4_to_inc(&out[words], ucs4, ucs4_len);
            assert(ret_len > 0);
            words += static_cast<size_t>(ret_len) / 4;
        }
    }
    *out_len = words * 4;
}

bool generic_write_held(generic_iconv_state *st, const unsigned *held, int count, char **outbuf,
                        size_t *outbytesleft) {
    const size_t len = static_cast<size_t>(count) * 4;
    if (st->from_enc == st->to_enc) {
        generic_output_str(st, held, len, outbuf, outbytesleft);
    } else {
        unsigned converted[GENERIC_UCS4_WORDS];
        size_t converted_len = 0;
        incs_to_incs(st, converted, &converted_len, held, len);
        generic_output_str(st, converted, converted_len, outbuf, outbytesleft);
    }
    return st->_errno != E2BIG;
}

bool generic_release_unsought_escape(generic_iconv_state *st, char **outbuf, size_t *outbytesleft) {
    /* While either prefix is sought, the hex step examines the held
       characters one by one, as if they stood in front of the input. */
    if (st->hex_len == 0 || (st->flags & (ILLEGAL_FROM_HEX | NON_ID_FROM_HEX)))
        return true;
    if (!generic_write_held(st, st->hex_buf, st->hex_len, outbuf, outbytesleft))
        return false;
    // Cleared only after everything was written, so that a call that ran out of room can be
    // repeated with the same characters still held.
    st->hex_len = 0;
    return true;
}

/*
 * A held composition character as target incs; returns their number. A
 * sequence may begin with a character that the target lacks: given up, it
 * gets the target's replacement, since its source bytes went with an
 * earlier call and no other policy can act on it.
 */
static size_t compose_held_to_incs(generic_iconv_state *st, unsigned *out, unsigned inc) {
    // The direct converter answers 0 or -1 for a character it cannot map; these, like a failed
    // trip through UCS-4, fall to the replacement below.
    if (st->direct_inc_conv != NULL) {
        const int r = st->direct_inc_conv(out, inc);
        if (r != 0 && r != -1)
            return 1;
    } else {
        unsigned ucs4[GENERIC_UCS4_WORDS];
        size_t ucs4_len = 0;
        if (st->from_enc->inc_to_ucs4(ucs4, &ucs4_len, inc) > 0) {
            const int r = st->to_enc->ucs4_to_inc(out, ucs4, ucs4_len);
            if (r > 0)
                return static_cast<size_t>(r) / 4;
        }
    }
    memcpy(out, st->to_enc->non_id_chars, st->to_enc->non_id_chars_len);
    return st->to_enc->non_id_chars_len / 4;
}

bool generic_write_held_compose(generic_iconv_state *st, const unsigned *held, int count,
                                char **outbuf, size_t *outbytesleft) {
    if (st->from_enc == st->to_enc)
        return generic_write_held(st, held, count, outbuf, outbytesleft);
    unsigned converted[GENERIC_STAGE_WORDS];
    size_t words = 0;
    for (int i = 0; i < count; ++i) {
        assert(words + st->to_enc->non_id_chars_len / 4 + 1 <= GENERIC_STAGE_WORDS);
        words += compose_held_to_incs(st, &converted[words], held[i]);
    }
    generic_output_str(st, converted, words * 4, outbuf, outbytesleft);
    return st->_errno != E2BIG;
}

/* One ASCII character as a target inc; every target must take these. */
static unsigned target_inc_of(generic_iconv_state *st, unsigned ucs4) {
    unsigned inc = 0;
    const int len = st->to_enc->ucs4_to_inc(&inc, &ucs4, sizeof ucs4);
    assert_in("replace_with_hex_string", len == sizeof(unsigned));
    return inc;
}

// Spells each byte as four prefix characters and two uppercase hex digits, the six-character shape
// that hex_step looks for. Byte 0xE9 ends in E and 9; three bytes fill 18 words, so staged becomes
// 72. A nonzero selector picks the non-identical prefix, zero the illegal one.
void replace_with_hex_string(generic_iconv_state *st, unsigned *stage, size_t *staged,
                             const unsigned char *bytes, unsigned count, int selector) {
    const unsigned *prefix =
        selector ? GENERIC_NON_ID_UCS4_REPLACE_PREFIX : GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX;
    unsigned prefix_incs[4];
    for (int i = 0; i < 4; ++i)
        prefix_incs[i] = target_inc_of(st, prefix[i]);

    /* The staging buffer is sized for the longest read there is. */
    assert(count <= GENERIC_STAGE_WORDS / 6);
    size_t w = 0;
    for (unsigned b = 0; b < count; ++b) {
        for (int i = 0; i < 4; ++i)
            stage[w++] = prefix_incs[i];
        stage[w++] =
            target_inc_of(st, static_cast<unsigned char>(GENERIC_HEX_DIGITS[bytes[b] >> 4]));
        stage[w++] =
            target_inc_of(st, static_cast<unsigned char>(GENERIC_HEX_DIGITS[bytes[b] & 0xF]));
    }
    *staged = w * 4;
}

/* Stages a transliteration; false when it is declined or cannot be written. */
static bool stage_transliteration(generic_iconv_state *st, unsigned *stage, size_t *staged,
                                  const unsigned *ucs4, size_t ucs4_len) {
    unsigned translit[GENERIC_TRANSLIT_WORDS];
    size_t translit_len = 0;
    if (st->transliterate_fn(translit, &translit_len, ucs4, ucs4_len) == 0)
        return false;
    /* Never trust a length that would reach past the result buffer. */
    if (translit_len > sizeof translit || translit_len % 4 != 0)
        return false;

    size_t pos = 0;
    size_t remaining = translit_len;
    size_t slot = 0;
    // Each round offers all that remains and advances by the byte count returned, filling one
    // stage word. With 8 bytes and calls returning 4, pos runs 0, 1, 2 and staged ends at 8. An
    // empty result stages nothing, which drops the character.
    while (remaining > 0) {
        const int r = st->to_enc->ucs4_to_inc(&stage[slot], &translit[pos], remaining);
        if (r <= 0)
            return false;
        const size_t used = static_cast<size_t>(r);
        pos += used / 4;
        remaining = used >= remaining ? 0 : remaining - used;
        ++slot;
    }
    *staged = slot * 4;
    return true;
}

// Chooses what stands in for a character that the target lacks. The order is fixed: skip, hex,
// transliteration, then the target's replacement, so skip wins when several flags are set. Returns
// 0 only for that last default.
int process_non_identical(generic_iconv_state *st, unsigned *stage, size_t *staged,
                          const unsigned char *src, size_t read_len, const unsigned *ucs4,
                          size_t ucs4_len) {
    *staged = 0;
    // Counts source bytes, not characters: a three-byte UTF-8 character adds 3 to the number that
    // a successful conversion call returns.
    st->non_id_count += read_len;
    const int flags = st->flags;
    if (flags & NON_ID_SKIP)
        return 1;
    if (flags & NON_ID_TO_HEX) {
        if (st->saved_len != 0)
            replace_with_hex_string(st, stage, staged, st->saved_bytes, st->saved_len, 1);
        else
            replace_with_hex_string(st, stage, staged, src, static_cast<unsigned>(read_len), 1);
        return 1;
    }
    if (flags & NON_ID_TRANSLIT) {
        if (ucs4_len != 0 &&
            (st->transliterate_fn != NULL || generic_load_transliterator(st) != NULL) &&
            stage_transliteration(st, stage, staged, ucs4, ucs4_len))
            return 1;
        // NON_ID_TRANSLIT_SKIP means something only beside NON_ID_TRANSLIT.
        if (flags & NON_ID_TRANSLIT_SKIP)
            return 1;
    }

    const encoding_desc *to = st->to_enc;
    memcpy(stage, to->non_id_chars, to->non_id_chars_len);
    *staged = to->non_id_chars_len;
    return 0;
}

// The first matching flag wins: skip, substitute, hex. Each of them clears _errno, so the loop
// goes on to write what was staged and consume the input; a false result makes the loop stop.
bool generic_illegal_policy(generic_iconv_state *st, unsigned *stage, size_t *staged,
                            const unsigned char *src, size_t read_len) {
    *staged = 0;
    const int flags = st->flags;
    if (flags & ILLEGAL_SKIP) {
        st->_errno = 0;
        return true;
    }
    if (flags & SUBST_INVALID) {
        const encoding_desc *to = st->to_enc;
        for (size_t i = 0; i < to->non_id_chars_len / 4; ++i)
            to->ucs4_to_inc(&stage[i], &to->non_id_chars[i], 4);
        *staged = to->non_id_chars_len;
        st->_errno = 0;
        return true;
    }
    if (flags & ILLEGAL_TO_HEX) {
        if (st->saved_len != 0)
            replace_with_hex_string(st, stage, staged, st->saved_bytes, st->saved_len, 0);
        else
            replace_with_hex_string(st, stage, staged, src, static_cast<unsigned>(read_len), 0);
        st->_errno = 0;
        return true;
    }
    return false;
}

// Digit values 14 and 9 give 14 * 16 + 9 = 233. The assert holds for hex_step, which has already
// checked both characters with hex_to_int.
int toDecml(generic_iconv_state *st, unsigned c0, unsigned c1) {
    const int i0 = st->from_enc->hex_to_int(c0);
    const int i1 = st->from_enc->hex_to_int(c1);
    assert(i0 != -1 && i1 != -1);
    return i0 * 16 + i1;
}

// Ends a conversion: writes what is still held, lets the target add its closing bytes, then
// initialises both encodings again. output_reset comes last because its bytes must follow all
// text. With a null output pointer nothing is written.
size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft) {
    if (outbuf != NULL && *outbuf != NULL) {
        generic_loop::source_rollback(st);
        if (st->hex_len > 0) {
            st->_errno = 0;
            if (!generic_write_held(st, st->hex_buf, st->hex_len, outbuf, outbytesleft)) {
                errno = E2BIG;
                return static_cast<size_t>(-1);
            }
            // Each kind of held text is marked done as soon as it is out, so a repeated call after
            // E2BIG does not write it twice.
            st->hex_len = 0;
        }
        if (st->compose_len > 0) {
            assert(st->from_enc != st->to_enc);
            st->_errno = 0;
            if (!generic_write_held_compose(st, st->compose_buf, st->compose_len, outbuf,
                                            outbytesleft)) {
                errno = E2BIG;
                return static_cast<size_t>(-1);
            }
            st->compose_len = 0;
        }
        if (st->to_enc->output_reset != NULL) {
            st->_errno = 0;
            const int n = st->to_enc->output_reset(st, reinterpret_cast<unsigned char *>(*outbuf),
                                                   *outbytesleft);
            if (st->_errno == E2BIG) {
                errno = E2BIG;
                return static_cast<size_t>(-1);
            }
            *outbuf += n;
            *outbytesleft -= static_cast<size_t>(n);
        }
    }
    st->_errno = 0;
    // The data pointers may already be set here, unlike in _generic_iconv_open, so init_udata has
    // to accept data that exists.
    if (st->from_enc->init_udata)
        st->from_enc->init_udata(&st->from_enc_udata);
    if (st->to_enc->init_udata)
        st->to_enc->init_udata(&st->to_enc_udata);
    return 0;
}

// Table order matters, because the reader looks only at the first record returned. Where a,b and
// a,b,c are both records, the characters a,b complete at once if the shorter stands first, and
// otherwise wait for c.
const compose_record *compose_match(const unsigned *inc, size_t buf_len,
                                    const compose_record *table, size_t comp_len) {
    assert(buf_len && comp_len && inc);
    for (size_t i = 0; i < comp_len; ++i) {
        const compose_record *r = &table[i];
        /* A record longer than the composition buffer can never be honoured. */
        if (r->seq_len > GENERIC_COMPOSE_MAX || r->seq_len < buf_len)
            continue;
        if (memcmp(r->seq, inc, buf_len * sizeof(unsigned)) == 0)
            return r;
    }
    return NULL;
}

// Reads ahead as long as some record still matches, and returns the bytes to consume. If A and B
// form a record and take 1 and 2 bytes, the call returns 3 with the record's result; if B does not
// fit, it returns 1 with A, and B is read again in the next cycle. When refuted is filled, the
// loop ignores inc and the returned length.
int generic_read_compose_char(generic_iconv_state *st, const unsigned char *in, size_t n,
                              unsigned *inc, compose_refuted *refuted) {
    const size_t total = n;
    const int held = st->compose_len;
    refuted->len = 0;

    /* Gives up the sequence: held characters go back to the loop as text. */
    auto give_up_held = [&] {
        // Only what was held on entry is given up, since characters read during this call are
        // still in the input. With one held and one just read, compose_len is 2 but refuted->len
        // is 1.
        if (held > 0) {
            memcpy(refuted->incs, st->compose_buf, sizeof refuted->incs);
            refuted->len = held;
        }
        st->compose_len = 0;
    };

    unsigned first_inc = GENERIC_NO_CHAR;
    int first_len = 0;
    for (bool first = true;; first = false) {
        unsigned c = GENERIC_NO_CHAR;
        const int len = generic_read_source(st, in, n, &c);
        in += len;
        n -= static_cast<size_t>(len);
        if (st->_errno != 0 || c == GENERIC_NO_CHAR) {
            // Trouble with the first character goes straight back to the loop. An incomplete one
            // outside iconvstr leaves compose_buf alone, so the sequence can go on in the next
            // call.
            if (first) {
                /* Input that meets the illegal-input policy gives up what is held. */
                if (st->_errno == EILSEQ || (st->_errno == EINVAL && st->via_iconvstr))
                    give_up_held();
                *inc = c;
                return len;
            }
            if (st->_errno == EINVAL && !st->via_iconvstr) {
                /* The input ends inside the next character: hold what was
                   read, as when the input ends after it, so that the rest
                   of the character in the next call can still complete
                   the sequence. */
                st->_errno = 0;
                // Moves the rollback point past the characters now held, since their bytes count
                // as consumed.
                if (st->from_enc->udata_checkpoint)
                    st->from_enc->udata_checkpoint(st->from_enc_udata);
                // inc keeps the GENERIC_NO_CHAR that the loop put there, which makes it consume
                // these bytes and write nothing.
                return static_cast<int>(total - n);
            }
            // The trouble lies with a later character, so it is not reported yet. What came before
            // goes out first, and a later cycle meets the bad character as its own first one.
            st->_errno = 0;
            give_up_held();
            *inc = first_inc;
            return first_len;
        }
        if (first) {
            first_inc = c;
            first_len = len;
        }
        // There is room because compose_match ignores records longer than GENERIC_COMPOSE_MAX: a
        // buffer of four either completes a record or is given up.
        assert(st->compose_len < GENERIC_COMPOSE_MAX);
        st->compose_buf[st->compose_len++] = c;
        const compose_record *r =
            compose_match(st->compose_buf, static_cast<size_t>(st->compose_len), st->compose_table,
                          st->compose_table_len);
        if (r == NULL) {
            give_up_held();
            *inc = first_inc;
            return first_len;
        }
        // The returned length covers this call's bytes only; those of characters held earlier were
        // consumed then. If the result does not fit, the loop puts the held characters back.
        if (r->seq_len == static_cast<unsigned>(st->compose_len)) {
            st->compose_len = 0;
            *inc = r->result;
            return static_cast<int>(total - n);
        }
        // The input ends on a proper prefix of a record, which stays in compose_buf for the next
        // call to complete or the flush to write.
        if (n == 0) {
            if (st->from_enc->udata_checkpoint)
                st->from_enc->udata_checkpoint(st->from_enc_udata);
            return static_cast<int>(total);
        }
    }
}
