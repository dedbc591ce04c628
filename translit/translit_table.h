/*
 * The transliteration table: one record per character without a Big5
 * code, ascending by code point, each naming a run of result words.
 * generated/translit_table.cpp is written by generator/gen_translit_table.py.
 */
#ifndef TRANSLIT_TRANSLIT_TABLE_H
#define TRANSLIT_TRANSLIT_TABLE_H

#include <cstddef>
#include <iterator>

namespace cjkv_translit {

// The engine's result buffer holds 11 UCS-4 words.
inline constexpr std::size_t MAX_RESULT_WORDS = 11;

struct translit_record {
    unsigned code_point;
    unsigned short first;  // index of the first result word
    unsigned short count;  // number of result words; 0 drops the character
};

struct translit_table {
    const translit_record *records;
    std::size_t record_count;
    const unsigned *words;
    std::size_t word_count;
};

// Checked at compile time on the generated data: bisection needs unique,
// ascending keys, and every result must fit the engine's buffer.
template <std::size_t R, std::size_t W>
constexpr bool table_is_well_formed(const translit_record (&records)[R],
                                    const unsigned (&words)[W]) {
    for (std::size_t i = 0; i < R; ++i) {
        const translit_record &r = records[i];
        if (r.code_point < 0x80 || (i > 0 && records[i - 1].code_point >= r.code_point))
            return false;
        if (r.count > MAX_RESULT_WORDS || r.first + std::size_t{r.count} > W)
            return false;
        for (std::size_t w = r.first; w < r.first + std::size_t{r.count}; ++w)
            if (words[w] == 0)
                return false;
    }
    return true;
}

extern const translit_table TABLE;

}  // namespace cjkv_translit

#endif
