// The module through its C entry points: linked statically or looked up
// in the built shared object, whole inputs or pieces, and one-shot.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "block_feeding.h"
#include "converter.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/utf8_to_big5_variants.h"

namespace {

// Both constructors below compare a fresh handle with this value. A test against nullptr would let
// a failed open through to the first conversion.
void *const OPEN_FAILED = reinterpret_cast<void *>(-1);

class module_converter final : public converter {
  public:
    // The handle is opened once here and reused by every convert() call, so opening is not part of
    // a conversion's time. A failed open ends the process, which means the destructor does not get
    // to close the failure value.
    module_converter(const module_entry_points &module, int flags, size_t block)
        : module_(module), block_(block), cd_(module.open_attr(flags, nullptr)) {
        if (cd_ == OPEN_FAILED) {
            std::perror("icv_bench: _icv_open_attr");
            std::exit(1);
        }
    }
    // The handle goes back through the same set of entry points that opened it. Copying is deleted
    // because two copies would each close cd_.
    ~module_converter() override { module_.close(cd_); }
    module_converter(const module_converter &) = delete;
    module_converter &operator=(const module_converter &) = delete;

    size_t convert(const char *in, size_t len, char *out, size_t cap) override {
        auto call = [this](char **i, size_t *il, char **o, size_t *ol) {
            return module_.iconv(cd_, i, il, o, ol);
        };
        return feed_in_blocks(in, len, out, cap, block_, call, never_recover);
    }

  private:
    module_entry_points module_;
    size_t block_;
    void *cd_;
};

// One instruction-set variant of the module's call, forced, whole input in one call.
class module_variant_converter final : public converter {
  public:
    module_variant_converter(module_call call, int flags, void *opened)
        : call_(call), cd_(static_cast<generic_iconv_state *>(opened)) {
        if (cd_ == OPEN_FAILED) {
            std::perror("icv_bench: opening a state");
            std::exit(1);
        }
        // The flags are written into the state after opening because the opener taken by the
        // second factory has no parameter for them. This has to follow the failure test, since it
        // writes through the pointer.
        cd_->flags = flags;
    }
    // Closing always uses the linked _icv_close, whichever opener made the state, so a caller's
    // own opener must return a state which that function can release.
    ~module_variant_converter() override { _icv_close(cd_); }
    module_variant_converter(const module_variant_converter &) = delete;
    module_variant_converter &operator=(const module_variant_converter &) = delete;

    size_t convert(const char *in, size_t len, char *out, size_t cap) override {
        auto call = [this](char **i, size_t *il, char **o, size_t *ol) {
            return call_(cd_, i, il, o, ol);
        };
        return feed_in_blocks(in, len, out, cap, 0, call, never_recover);
    }

  private:
    module_call call_;
    generic_iconv_state *cd_;
};

class module_iconvstr_converter final : public converter {
  public:
    module_iconvstr_converter(const module_entry_points &module, int flags)
        : module_(module), flags_(flags) {}

    // Both counts go in as sizes and come back as what is left: with cap 100 and 88 left over, 12
    // bytes were written. Input left unread counts as failure too, so a partial conversion is not
    // reported as a shorter success. There is no handle to hold the flags, so they go along with
    // each call.
    size_t convert(const char *in, size_t len, char *out, size_t cap) override {
        size_t inlen = len;
        size_t outlen = cap;
        const size_t r = module_.iconvstr(const_cast<char *>(in), &inlen, out, &outlen, flags_);
        if (r == CONVERSION_FAILED || inlen != 0)
            return CONVERSION_FAILED;
        return cap - outlen;
    }

  private:
    module_entry_points module_;
    int flags_;
};

// Fn is deduced from the field that receives the address, so the field's declared type must match
// the module's real function. When the name is missing, *fn stays as it was and *error says which
// name it was.
template <class Fn>
bool look_up(void *lib, const char *name, Fn *fn, std::string *error) {
    void *sym = dlsym(lib, name);
    if (sym == nullptr) {
        *error = std::string("no ") + name + " in the module";
        return false;
    }
    *fn = reinterpret_cast<Fn>(sym);
    return true;
}

}  // namespace

// The values are matched to the fields by position, so their order must follow the declaration of
// module_entry_points.
module_entry_points linked_module() {
    return {_icv_open_attr, _icv_iconv, _icv_close, _icv_iconvstr};
}

// The library stays loaded on success, because the returned pointers lead into it. RTLD_NOW makes
// an unresolved symbol fail here and not in the middle of a run, and RTLD_LOCAL keeps the module's
// symbols from serving libraries loaded later.
std::optional<module_entry_points> loaded_module(const std::string &path, std::string *error) {
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char *why = dlerror();
        *error = why ? why : "cannot load " + path;
        return std::nullopt;
    }
    module_entry_points m{};
    // The chain stops at the first missing name, which is the one left in *error.
    if (!look_up(lib, "_icv_open_attr", &m.open_attr, error) ||
        !look_up(lib, "_icv_iconv", &m.iconv, error) ||
        !look_up(lib, "_icv_close", &m.close, error) ||
        !look_up(lib, "_icv_iconvstr", &m.iconvstr, error))
        return std::nullopt;
    return m;
}

std::unique_ptr<converter> make_module_converter(const module_entry_points &module, int flags,
                                                 size_t block) {
    return std::make_unique<module_converter>(module, flags, block);
}

std::unique_ptr<converter> make_module_iconvstr_converter(const module_entry_points &module,
                                                          int flags) {
    return std::make_unique<module_iconvstr_converter>(module, flags);
}

std::unique_ptr<converter> make_module_variant_converter(module_call call, int flags) {
    return std::make_unique<module_variant_converter>(call, flags, _icv_open_attr(flags, nullptr));
}

std::unique_ptr<converter> make_module_variant_converter(module_call call, int flags,
                                                         void *(*open)()) {
    return std::make_unique<module_variant_converter>(call, flags, open());
}
