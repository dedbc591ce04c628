/*
 * Engine helpers shared by the conversion loop and its instantiations.
 * Not exported from the module; tests reach them through the static
 * library.
 */
#ifndef GENERIC_ICONV_ENGINE_INTERNAL_H
#define GENERIC_ICONV_ENGINE_INTERNAL_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"

/*
 * Words in the staging buffer of one character. Six incs per escaped
 * byte: 120 for the 20 saved bytes, 144 for a composed character of four
 * six-byte UTF-8 characters, which is the longest read length there is.
 */
#define GENERIC_STAGE_WORDS 144
/* Words of one character's UCS-4 form. */
#define GENERIC_UCS4_WORDS 8
/* Words that a transliteration may return. */
#define GENERIC_TRANSLIT_WORDS 11
/* Longest sequence of a composition record that the engine honours. */
#define GENERIC_COMPOSE_MAX 4

void generic_output_str(generic_iconv_state *st, const unsigned *incs, size_t len, char **outbuf,
                        size_t *outbytesleft);
void incs_to_incs(generic_iconv_state *st, unsigned *out, size_t *out_len, const unsigned *incs,
                  size_t len);
void replace_with_hex_string(generic_iconv_state *st, unsigned *stage, size_t *staged,
                             const unsigned char *bytes, unsigned count, int selector);
int process_non_identical(generic_iconv_state *st, unsigned *stage, size_t *staged,
                          const unsigned char *src, size_t read_len, const unsigned *ucs4,
                          size_t ucs4_len);
/* Applies the illegal-input policy; false when none applies. */
bool generic_illegal_policy(generic_iconv_state *st, unsigned *stage, size_t *staged,
                            const unsigned char *src, size_t read_len);
/*
 * The transliteration library's entry, installed into the state: loaded
 * for the process the first time any conversion asks, then shared and
 * never unloaded. Null when there is no usable library.
 */
transliterate_fn_t generic_load_transliterator(generic_iconv_state *st);
size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft);
int toDecml(generic_iconv_state *st, unsigned c0, unsigned c1);

/* First record whose sequence starts with inc[0..buf_len), or null. */
const compose_record *compose_match(const unsigned *inc, size_t buf_len,
                                    const compose_record *table, size_t comp_len);

/* Held characters that a composition step gave up, for the loop to write. */
struct compose_refuted {
    unsigned incs[GENERIC_COMPOSE_MAX];
    int len;
};

/* The plain source reader of the state (byte or wide form). */
inline int generic_read_source(generic_iconv_state *st, const unsigned char *in, size_t n,
                               unsigned *inc) {
    return st->from_wchar ? st->from_enc->read_wchar(st, in, n, inc)
                          : st->from_enc->read_char(st, in, n, inc);
}

int generic_read_compose_char(generic_iconv_state *st, const unsigned char *in, size_t n,
                              unsigned *inc, compose_refuted *refuted);

/* Writes held characters as text, all or nothing; false on E2BIG. */
bool generic_write_held(generic_iconv_state *st, const unsigned *held, int count, char **outbuf,
                        size_t *outbytesleft);
/* Held characters of an escape, once the flag word looks for no escape at
   all (a control request cleared both restoring flags), are text: writes
   them, all or nothing, before anything that came after them. False on
   E2BIG. */
bool generic_release_unsought_escape(generic_iconv_state *st, char **outbuf, size_t *outbytesleft);
/* The same for held composition characters; one that the target lacks
   is written as the target's replacement. */
bool generic_write_held_compose(generic_iconv_state *st, const unsigned *held, int count,
                                char **outbuf, size_t *outbytesleft);

#endif
