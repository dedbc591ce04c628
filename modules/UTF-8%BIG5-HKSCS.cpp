/*
 * The module root of UTF-8 to Big5-HKSCS: binds UTF-8 as the source and
 * Big5-HKSCS as the target, and installs the composition table that
 * writes the four two-character pairs as their single codes.
 */
#include "encodings/big5hkscs.h"
#include "encodings/utf8.h"
#include "generic_iconv/module_binding.h"
#include "generic_iconv/module_root.h"
#include "modules/call_chosen_at_load.h"
#include "modules/utf8_to_big5_family_variants.h"

namespace {
const module_extras extras = {big5hkscs_compositions, BIG5HKSCS_COMPOSITIONS_LEN, 0};
}  // namespace

extern "C" void *_icv_open(void) {
    return icv_open_binding(&utf8_desc, &big5hkscs_desc, &extras);
}

ICV_MODULE_ICONV_CHOSEN_AT_LOAD(utf8_to_big5hkscs_variants, utf8_to_big5hkscs_variant_count)
