/*
 * The generic conversion engine: the state record behind a conversion
 * handle, the encoding descriptor that teaches the engine one encoding,
 * the behaviour flags and control requests, and the C entry points.
 *
 * Everything here is plain C layout: the host framework, the encoding
 * sources and the tests all see the same records.
 */
#ifndef GENERIC_ICONV_H
#define GENERIC_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Behaviour flags (the `flags` word); values shared with the host framework. */
enum {
    SKIP_NUL = 0x0001,
    SUBST_INVALID = 0x0002,
    ILLEGAL_SKIP = 0x0100,
    ILLEGAL_TO_HEX = 0x0200,
    ILLEGAL_FROM_HEX = 0x0400,
    NON_ID_SKIP = 0x0800,
    NON_ID_TO_HEX = 0x1000,
    NON_ID_FROM_HEX = 0x2000,
    NON_ID_TRANSLIT = 0x4000,
    /* Beside NON_ID_TRANSLIT: a non-identical character that transliteration
       does not give (no library, no answer, or one the target cannot take)
       is dropped instead of replaced: "//TRANSLIT//IGNORE". Alone it does
       nothing. NON_ID_SKIP still comes first and drops before anything is
       transliterated. */
    NON_ID_TRANSLIT_SKIP = 0x8000
};

/* Control requests of _icv_iconvctl. */
enum {
    CTL_GET_BEHAVIOR = 1,
    CTL_GET_SKIP_INVALID = 2,
    CTL_GET_TRANSLIT = 3,
    CTL_SET_BEHAVIOR = 4,
    CTL_SET_SKIP_INVALID = 5,
    CTL_SET_TRANSLIT = 6,
    CTL_TRIVIAL = 7
};

/* The inc that means "no character" and the first composition placeholder. */
#define GENERIC_NO_CHAR 0xFFFFFFFFu
#define GENERIC_COMPOSE_PLACEHOLDER_MIN 0xFFFF0000u

typedef struct generic_iconv_state generic_iconv_state;

/* One record of a composition table: seq[0..seq_len) <-> result. */
typedef struct compose_record {
    unsigned seq[4];
    unsigned seq_len;
    unsigned result;
} compose_record;

typedef int (*transliterate_fn_t)(unsigned *translit, size_t *translit_len, const unsigned *ucs4,
                                  size_t ucs4_len);
/* Stores one target inc; -1 illegal source character, 0 no equivalent. */
typedef int (*direct_inc_conv_fn_t)(unsigned *out, unsigned inc);

typedef int (*read_char_fn_t)(generic_iconv_state *st, const unsigned char *inbuf,
                              size_t inbytesleft, unsigned *inc);
typedef int (*output_char_fn_t)(generic_iconv_state *st, unsigned inc, unsigned char *outbuf,
                                size_t outbytesleft);

/* The 17 slots that teach the engine one encoding (source or target). */
typedef struct encoding_desc {
    const unsigned *non_id_chars;
    size_t non_id_chars_len;
    const unsigned *non_id_prefix;
    size_t non_id_prefix_len;
    const unsigned *illegal_prefix;
    size_t illegal_prefix_len;
    int (*hex_to_int)(unsigned inc);
    int (*init_udata)(void **udata);
    int (*udata_checkpoint)(void *udata);
    int (*udata_rollback)(void *udata);
    read_char_fn_t read_char;
    read_char_fn_t read_wchar;
    output_char_fn_t output_char;
    output_char_fn_t output_wchar;
    int (*output_reset)(generic_iconv_state *st, unsigned char *outbuf, size_t outbytesleft);
    int (*inc_to_ucs4)(unsigned *ucs4, size_t *ucs4_len, unsigned inc);
    int (*ucs4_to_inc)(unsigned *inc, const unsigned *ucs4, size_t ucs4_len);
} encoding_desc;

/* One open conversion; the handle is its address. */
struct generic_iconv_state {
    int _errno;
    int flags;
    size_t non_id_count;
    int from_wchar;
    int to_wchar;
    int trivial;
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    int hex_restored;
    transliterate_fn_t transliterate_fn;
    direct_inc_conv_fn_t direct_inc_conv;
    void *from_enc_udata;
    void *to_enc_udata;
    void *translit_handle;
    int via_iconvstr;
    int compose_dir;
    const compose_record *compose_table;
    unsigned compose_table_len;
    unsigned compose_buf[4];
    int compose_len;
    unsigned hex_buf[6];
    int hex_len;
    unsigned char saved_bytes[20];
    unsigned saved_len;
};

/* Engine entry points. */
int _generic_iconv_open(generic_iconv_state *st);
void _generic_iconv_close(generic_iconv_state *st);
size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft);

/* Module entry points. */
extern const int _lib_version;
void *_icv_open(void);
void *_icv_open_attr(int flag, void *reserved);
size_t _icv_iconv(void *handle, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft);
void _icv_close(void *handle);
int _icv_iconvctl(void *cd, int request, void *arg);
size_t _icv_iconvstr(char *instr, size_t *inlen, char *outstr, size_t *outlen, int flag);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
/* The record layout is relied on by callers; pin it down on LP64 hosts. */
static_assert(sizeof(compose_record) == 24, "compose_record is 24 bytes");
static_assert(sizeof(encoding_desc) == 17 * sizeof(void *), "17 slots");
#if __SIZEOF_POINTER__ == 8
static_assert(offsetof(generic_iconv_state, _errno) == 0);
static_assert(offsetof(generic_iconv_state, flags) == 4);
static_assert(offsetof(generic_iconv_state, non_id_count) == 8);
static_assert(offsetof(generic_iconv_state, from_wchar) == 16);
static_assert(offsetof(generic_iconv_state, to_wchar) == 20);
static_assert(offsetof(generic_iconv_state, trivial) == 24);
static_assert(offsetof(generic_iconv_state, from_enc) == 32);
static_assert(offsetof(generic_iconv_state, to_enc) == 40);
static_assert(offsetof(generic_iconv_state, hex_restored) == 48);
static_assert(offsetof(generic_iconv_state, transliterate_fn) == 56);
static_assert(offsetof(generic_iconv_state, direct_inc_conv) == 64);
static_assert(offsetof(generic_iconv_state, from_enc_udata) == 72);
static_assert(offsetof(generic_iconv_state, to_enc_udata) == 80);
static_assert(offsetof(generic_iconv_state, translit_handle) == 88);
static_assert(offsetof(generic_iconv_state, via_iconvstr) == 96);
static_assert(offsetof(generic_iconv_state, compose_dir) == 100);
static_assert(offsetof(generic_iconv_state, compose_table) == 104);
static_assert(offsetof(generic_iconv_state, compose_table_len) == 112);
static_assert(offsetof(generic_iconv_state, compose_buf) == 116);
static_assert(offsetof(generic_iconv_state, compose_len) == 132);
static_assert(offsetof(generic_iconv_state, hex_buf) == 136);
static_assert(offsetof(generic_iconv_state, hex_len) == 160);
static_assert(offsetof(generic_iconv_state, saved_bytes) == 164);
static_assert(offsetof(generic_iconv_state, saved_len) == 184);
static_assert(sizeof(generic_iconv_state) == 192);
#endif
#endif

#endif /* GENERIC_ICONV_H */
