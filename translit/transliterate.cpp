/*
 * The transliteration library's only export: one character that Big5
 * lacks in, the characters that stand for it out. Everything it reads is
 * the read-only table, so any number of threads may call it at once.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "translit/translit_table.h"

namespace {

using cjkv_translit::translit_record;

static_assert(sizeof(unsigned) == 4, "results are UCS-4 words");

const translit_record *find_record(unsigned code_point) {
    const translit_record *begin = cjkv_translit::TABLE.records;
    const translit_record *end = begin + cjkv_translit::TABLE.record_count;
    const translit_record *found =
        std::lower_bound(begin, end, code_point,
                         [](const translit_record &r, unsigned cp) { return r.code_point < cp; });
    return found != end && found->code_point == code_point ? found : nullptr;
}

}  // namespace

// The caller's buffer holds MAX_RESULT_WORDS words; no record is longer.
extern "C" __attribute__((visibility("default"))) int transliterate(unsigned *translit,
                                                                    size_t *translit_len,
                                                                    const unsigned *ucs4,
                                                                    size_t ucs4_len) {
    if (translit == nullptr || translit_len == nullptr || ucs4 == nullptr ||
        ucs4_len != sizeof(unsigned))
        return 0;
    const translit_record *r = find_record(ucs4[0]);
    if (r == nullptr)
        return 0;
    const size_t bytes = r->count * sizeof(unsigned);
    std::memcpy(translit, cjkv_translit::TABLE.words + r->first, bytes);
    *translit_len = bytes;
    return 1;
}
