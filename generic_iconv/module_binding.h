/*
 * The conversion call that _icv_iconv makes. Each module root defines it:
 * the engine's loop instantiated for the module's own two encodings when
 * a state uses them as opened, _generic_iconv otherwise. Both give the
 * same results; the first only calls the encodings directly.
 */
#ifndef GENERIC_ICONV_MODULE_BINDING_H
#define GENERIC_ICONV_MODULE_BINDING_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"

size_t icv_module_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft);

#endif
