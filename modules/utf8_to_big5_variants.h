/*
 * The UTF-8 to Big5 module's conversion call, compiled once per
 * instruction set. The module picks one at load time; the tests run
 * every one the machine can, each forced in turn.
 */
#ifndef MODULES_UTF8_TO_BIG5_VARIANTS_H
#define MODULES_UTF8_TO_BIG5_VARIANTS_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"

using module_call = size_t (*)(generic_iconv_state *, char **, size_t *, char **, size_t *);

struct module_call_variant {
    const char *name;
    unsigned cpu_needs; /* cpu_feature bits, all required */
    module_call call;
};

/* Every variant compiled for this architecture, widest last. */
extern const module_call_variant utf8_to_big5_variants[];
extern const size_t utf8_to_big5_variant_count;

/* The widest variant that the processor supports; safe in a resolver. */
__attribute__((visibility("hidden"))) module_call utf8_to_big5_best_call(unsigned cpu);

#endif
