/*
 * The module root of UTF-8 to Big5: binds UTF-8 as the source and Big5 as
 * the target. Only module roots name encodings.
 */
#include "encodings/big5.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/call_chosen_at_load.h"
#include "modules/utf8_to_big5_variants.h"

extern "C" void *_icv_open(void) {
    return icv_open_binding(&utf8_desc, &big5_desc);
}

ICV_MODULE_ICONV_CHOSEN_AT_LOAD(utf8_to_big5_variants, utf8_to_big5_variant_count)
