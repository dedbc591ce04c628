/*
 * Splits a code-set name at its first "//" into a base name, which is made canonical, and suffix
 * words, which become behaviour flags. Each word is checked in turn and the first bad one makes
 * the result invalid. Whether the base name itself is acceptable is left to the caller.
 */
#include "capi/names.h"

#include "capi/icv.h"
#include "host/codeset_names.h"

namespace icv::capi {

namespace {

bool apply_suffix(std::string_view word, int &flags) {
    if (same_code_set_name(word, "TRANSLIT"))
        flags |= ICV_NON_ID_TRANSLIT;
    else if (same_code_set_name(word, "IGNORE"))
        flags |= ICV_ILLEGAL_SKIP | ICV_NON_ID_SKIP;
    else
        return word.empty();  // "BIG5//" and "BIG5//TRANSLIT//" are fine
    return true;
}

}  // namespace

ParsedName parse_code_set_name(std::string_view name, bool allow_suffixes) {
    ParsedName parsed;
    std::size_t cut = name.find("//");
    std::string_view base = name.substr(0, cut);
    parsed.canonical = canonical_code_set_name(base);
    parsed.valid = true;
    if (cut == std::string_view::npos)
        return parsed;
    std::string_view rest = name.substr(cut + 2);
    for (;;) {
        // Splitting at single slashes turns "TRANSLIT//IGNORE" into "TRANSLIT", "" and "IGNORE";
        // the empty word passes.
        std::size_t end = rest.find_first_of(",/");
        std::string_view word = rest.substr(0, end);
        // Even where suffixes are not allowed, a bare "BIG5//" stays valid.
        if (!apply_suffix(word, parsed.added_flags) || (!allow_suffixes && !word.empty())) {
            parsed.valid = false;
            break;
        }
        if (end == std::string_view::npos)
            break;
        rest = rest.substr(end + 1);
    }
    // Both: transliterate, and drop only what cannot be transliterated.
    const int both = ICV_NON_ID_TRANSLIT | ICV_NON_ID_SKIP;
    // With both suffixes 0x4900 becomes 0xC100: ICV_NON_ID_SKIP goes, ICV_NON_ID_TRANSLIT_SKIP
    // comes in, and ICV_ILLEGAL_SKIP stays.
    if ((parsed.added_flags & both) == both)
        parsed.added_flags = (parsed.added_flags & ~ICV_NON_ID_SKIP) | ICV_NON_ID_TRANSLIT_SKIP;
    return parsed;
}

}  // namespace icv::capi
