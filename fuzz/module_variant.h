// The module's conversion call under test: _icv_iconv itself or one of
// its instruction-set variants that this machine runs, forced. An input
// picks one by a number of its own (its length), so that the corpus
// exercises every variant without a change of the input layout.
#ifndef FUZZ_MODULE_VARIANT_H
#define FUZZ_MODULE_VARIANT_H

#include <cstddef>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "modules/utf8_to_big5_variants.h"
#include "simd/cpu_features.h"

inline size_t module_entry_call(generic_iconv_state *st, char **in, size_t *il, char **out,
                                size_t *ol) {
    return _icv_iconv(st, in, il, out, ol);
}

inline module_call pick_module_call(size_t selector) {
    static const std::vector<module_call> calls = [] {
        std::vector<module_call> c{module_entry_call};
        const unsigned cpu = cpu_features();
        for (size_t i = 0; i < utf8_to_big5_variant_count; ++i)
            if (variant_runs_here(utf8_to_big5_variants[i], cpu))
                c.push_back(utf8_to_big5_variants[i].call);
        return c;
    }();
    return calls[selector % calls.size()];
}

#endif
