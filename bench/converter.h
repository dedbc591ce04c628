// One interface for every converter under comparison, so that the
// benchmarks and the output check drive the module and its peers alike.
#ifndef BENCH_CONVERTER_H
#define BENCH_CONVERTER_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

inline constexpr size_t CONVERSION_FAILED = static_cast<size_t>(-1);

// A 4 KiB block is what a stream reader typically hands over.
inline constexpr size_t BLOCK_BYTES = 4096;

class converter {
  public:
    virtual ~converter() = default;
    // Converts in[0..len) completely into out (cap bytes), state reset
    // before and after; the bytes written, or CONVERSION_FAILED.
    virtual size_t convert(const char *in, size_t len, char *out, size_t cap) = 0;
};

// The module's C entry points, linked in or looked up in the shared object.
struct module_entry_points {
    void *(*open_attr)(int flag, void *reserved);
    size_t (*iconv)(void *cd, char **in, size_t *inleft, char **out, size_t *outleft);
    void (*close)(void *cd);
    size_t (*iconvstr)(char *in, size_t *inlen, char *out, size_t *outlen, int flag);
};

module_entry_points linked_module();
// The library stays loaded for the life of the process.
std::optional<module_entry_points> loaded_module(const std::string &path, std::string *error);

// block 0: the whole input in one call; otherwise pieces of block bytes.
std::unique_ptr<converter> make_module_converter(const module_entry_points &module, int flags,
                                                 size_t block);
// One instruction-set variant of the module's conversion call, forced.
using module_variant_call = size_t (*)(struct generic_iconv_state *, char **, size_t *, char **,
                                       size_t *);
std::unique_ptr<converter> make_module_variant_converter(module_variant_call call, int flags);
// The same on a state that `open` makes (a writer of another pair).
std::unique_ptr<converter> make_module_variant_converter(module_variant_call call, int flags,
                                                         void *(*open)());
std::unique_ptr<converter> make_module_iconvstr_converter(const module_entry_points &module,
                                                          int flags);

// The C library's iconv; characters it cannot map become "?" as the
// module's do, illegal bytes are dropped when skip_illegal is set.
std::unique_ptr<converter> make_libc_converter(bool skip_illegal, size_t block, std::string *error);

// ICU's ucnv_convertEx from `from` through a UTF-16 pivot to `to`; it
// takes both converters and closes them when it is done.
struct UConverter;
std::unique_ptr<converter> make_icu_pivot_converter(UConverter *from, UConverter *to);

// ICU's ucnv_convertEx from UTF-8 to the named converter, with "?" for
// characters it cannot map; *canonical receives the converter's own name.
std::unique_ptr<converter> make_icu_converter(const char *name, bool skip_illegal,
                                              std::string *canonical, std::string *error);

#endif
