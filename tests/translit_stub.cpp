/*
 * A tiny transliteration library for the tests, loaded by a test build
 * of the module whose library path points at it. It never writes more
 * than the 11 words that the engine's buffer holds, even when it claims
 * more.
 */
#include <stddef.h>

#include "translit_stub.h"

namespace {

int answer(unsigned *out, size_t *len, const unsigned *words, size_t count, size_t claimed,
           int result) {
    for (size_t i = 0; i < count; ++i)
        out[i] = words[i];
    *len = claimed;
    return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int transliterate(unsigned *translit,
                                                                    size_t *translit_len,
                                                                    const unsigned *ucs4,
                                                                    size_t ucs4_len) {
    using namespace translit_stub;
    static const unsigned eleven[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
    if (ucs4_len != sizeof(unsigned))
        return 0; /* one character at a time */
    switch (ucs4[0]) {
        case TO_E: {
            static const unsigned e[] = {'e'};
            return answer(translit, translit_len, e, 1, 4, 1);
        }
        case TO_AE: {
            static const unsigned ae[] = {'A', 'E'};
            return answer(translit, translit_len, ae, 2, 8, 1);
        }
        case TO_NOTHING:
            return answer(translit, translit_len, nullptr, 0, 0, 1);
        case TO_UNMAPPABLE: {
            static const unsigned words[] = {'a', 0x00E9};
            return answer(translit, translit_len, words, 2, 8, 1);
        }
        case TO_MIXED: {
            static const unsigned words[] = {'a', 0x4E00, 'b'};
            return answer(translit, translit_len, words, 3, 12, 1);
        }
        case TO_ELEVEN:
            return answer(translit, translit_len, eleven, 11, 44, 1);
        case CLAIMS_48_BYTES:
            return answer(translit, translit_len, eleven, 11, 48, 1);
        case CLAIMS_6_BYTES:
            return answer(translit, translit_len, eleven, 2, 6, 1);
        case CLAIMS_3_BYTES:
            return answer(translit, translit_len, eleven, 1, 3, 1);
        case RETURNS_TWO: {
            static const unsigned e[] = {'e'};
            return answer(translit, translit_len, e, 1, 4, 2);
        }
        default:
            return 0;
    }
}
