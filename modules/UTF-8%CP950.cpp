/*
 * The module root of UTF-8 to CP950: binds UTF-8 as the source and CP950
 * as the target.
 */
#include "encodings/cp950.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/call_chosen_at_load.h"
#include "modules/utf8_to_big5_family_variants.h"

extern "C" void *_icv_open(void) {
    return icv_open_binding(&utf8_desc, &cp950_desc);
}

ICV_MODULE_ICONV_CHOSEN_AT_LOAD(utf8_to_cp950_variants, utf8_to_cp950_variant_count)
