/*
 * libicv: character-set conversion through the installed conversion
 * modules, callable from C99 and from any language with a C foreign-function
 * interface.
 *
 *   icv_t *cd = icv_open("BIG5", "UTF-8", 0);       (to, from: as iconv_open)
 *   icv_convert(cd, &in, &inleft, &out, &outleft);  (as iconv(3))
 *   icv_convert(cd, NULL, NULL, &out, &outleft);    (end of text: flush, reset)
 *   icv_close(cd);
 *
 * Functions that fail set errno; icv_strerror() says what each value means.
 * Handles may be used from several threads, each handle by one at a time.
 */
#ifndef ICV_H
#define ICV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ICV_VERSION_MAJOR 1
#define ICV_VERSION_MINOR 0

/* Behaviour flags: how a conversion treats awkward input. */
#define ICV_SKIP_NUL 0x0001             /* one-shot: drop NUL bytes instead of ending the string */
#define ICV_SUBST_INVALID 0x0002        /* illegal input becomes "?" */
#define ICV_ILLEGAL_SKIP 0x0100         /* illegal input is dropped */
#define ICV_ILLEGAL_TO_HEX 0x0200       /* each illegal byte becomes IL--XX */
#define ICV_ILLEGAL_FROM_HEX 0x0400     /* IL--XX in the input becomes the byte XX */
#define ICV_NON_ID_SKIP 0x0800          /* characters without an equivalent are dropped */
#define ICV_NON_ID_TO_HEX 0x1000        /* ... become NI--XX for each of their bytes */
#define ICV_NON_ID_FROM_HEX 0x2000      /* NI--XX in the input becomes the byte XX */
#define ICV_NON_ID_TRANSLIT 0x4000      /* ... are transliterated where possible */
#define ICV_NON_ID_TRANSLIT_SKIP 0x8000 /* ... and dropped where not (instead of "?") */
/* Every valid flag bit. icv_open() and ICV_SET_BEHAVIOR refuse any other
   bit with EINVAL. */
#define ICV_VALID_FLAGS                                                                 \
    (ICV_SKIP_NUL | ICV_SUBST_INVALID | ICV_ILLEGAL_SKIP | ICV_ILLEGAL_TO_HEX |         \
     ICV_ILLEGAL_FROM_HEX | ICV_NON_ID_SKIP | ICV_NON_ID_TO_HEX | ICV_NON_ID_FROM_HEX | \
     ICV_NON_ID_TRANSLIT | ICV_NON_ID_TRANSLIT_SKIP)

/* Control requests of icv_control(). */
#define ICV_GET_BEHAVIOR 1     /* *arg receives the flag word */
#define ICV_GET_SKIP_INVALID 2 /* *arg receives 1 if either skip flag is set */
#define ICV_GET_TRANSLIT 3     /* *arg receives 1 if ICV_NON_ID_TRANSLIT is set */
#define ICV_SET_BEHAVIOR 4     /* the flag word becomes *arg */
#define ICV_SET_SKIP_INVALID 5 /* *arg nonzero sets both skip flags, zero clears them */
#define ICV_SET_TRANSLIT 6     /* *arg nonzero sets ICV_NON_ID_TRANSLIT, zero clears it */

typedef struct icv_conversion icv_t;

/*
 * Opens a conversion from `fromcode` to `tocode`. Names are matched without
 * regard to case, with their aliases ("utf8", "big-5", "ms950", ...). A
 * "//TRANSLIT" suffix on `tocode` adds ICV_NON_ID_TRANSLIT, "//IGNORE" adds
 * ICV_ILLEGAL_SKIP and ICV_NON_ID_SKIP; both may be given, in either order,
 * and then add ICV_NON_ID_TRANSLIT, ICV_ILLEGAL_SKIP and
 * ICV_NON_ID_TRANSLIT_SKIP: what cannot be transliterated is dropped.
 * `flags` is 0 or ICV_* behaviour flags (ICV_VALID_FLAGS).
 * Modules are looked for in the directories of the ICV_MODULE_PATH
 * environment variable (colon-separated; ignored in set-user-ID programs),
 * then in the module directory beside the installed library, then in the
 * directory the library was configured to install modules to. The first
 * directory holding the module decides: a module there that cannot be used
 * is an error, not a reason to look further. A module, every symbolic link
 * to it resolved, is loaded only if neither it nor any directory on the way
 * to it can be written by anyone but root and the running user.
 * A module is loaded once per process, by the first open that needs it, and
 * stays loaded; later opens of the same names find it without touching a
 * file. A module file replaced on disk is therefore not seen until the
 * program starts again.
 * Returns NULL on failure, errno: EINVAL (a name that is empty, could leave
 * the module directory, or has an unknown suffix; a flag bit outside
 * ICV_VALID_FLAGS), ENOENT (no such conversion installed), ENOEXEC (the
 * module cannot be used, or is refused as above), ENOMEM.
 */
icv_t *icv_open(const char *tocode, const char *fromcode, int flags);

/*
 * Converts as iconv(3) does: advances *inbuf and *outbuf, decreases the
 * counts, and returns the number of input bytes that had no identical
 * equivalent in the target, or (size_t)-1 with errno E2BIG (output full),
 * EILSEQ (illegal input at *inbuf), EINVAL (the input ends inside a
 * sequence starting at *inbuf) or EBADF (no handle). A null `inbuf` or
 * *inbuf ends the text: pending output is written and the state reset;
 * with a null `outbuf` too, the state is reset and pending output dropped.
 */
size_t icv_convert(icv_t *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                   size_t *outbytesleft);

/*
 * Converts the whole of `in` in one call with the conversion's module and
 * flag word (only ICV_SKIP_NUL and ICV_SUBST_INVALID act here), without
 * touching the state of `cd`. On return *inlen holds the input bytes not
 * converted and *outlen the room left. The conversion ends in front of a
 * NUL byte unless ICV_SKIP_NUL is set; an incomplete sequence at the end is
 * EINVAL. Result and errno as for icv_convert().
 */
size_t icv_convert_string(icv_t *cd, const char *in, size_t *inlen, char *out, size_t *outlen);

/*
 * A control request, one of the six above; 0, or -1 with errno EBADF (no
 * handle) or EINVAL (a null `arg`, any other request, or ICV_SET_BEHAVIOR
 * with a bit outside ICV_VALID_FLAGS; nothing is changed).
 */
int icv_control(icv_t *cd, int request, int *arg);

/*
 * Closes the conversion and frees it; the module stays loaded. Output still
 * pending (a character held in case the next one combines with it, part of
 * an escape) is dropped: end the text with icv_convert(cd, NULL, NULL, &out,
 * &outleft) first to have it written. 0, or -1 with errno EBADF for a null
 * handle.
 */
int icv_close(icv_t *cd);

/* A message for an errno value that a call of this library set: a constant
   string that lives as long as the program; never free it. */
const char *icv_strerror(int error);

/*
 * Calls `fn` once for each installed conversion, sorted by name, with the
 * canonical names of both code sets and the module's path; a nonzero result
 * of `fn` stops the listing. The three strings live until `fn` returns:
 * copy what you keep. Returns the number of calls made, or -1 with
 * errno ENOMEM.
 */
typedef int (*icv_list_fn)(const char *fromcode, const char *tocode, const char *path,
                           void *context);
int icv_list(icv_list_fn fn, void *context);

#ifdef __cplusplus
}
#endif

#endif /* ICV_H */
