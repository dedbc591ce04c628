/*
 * The UTF-8 to Big5 module's conversion call, compiled once per
 * instruction set, in priority order. The module picks one at load time;
 * the tests run every one the machine can, each forced in turn.
 */
#ifndef MODULES_UTF8_TO_BIG5_VARIANTS_H
#define MODULES_UTF8_TO_BIG5_VARIANTS_H

#include "modules/module_call_variant.h"

extern const module_call_variant utf8_to_big5_variants[];
extern const size_t utf8_to_big5_variant_count;

#endif
