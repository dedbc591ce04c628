// A conversion module loaded with the dynamic loader and checked before use.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace icv {

// The module interface version this host speaks.
inline constexpr int supported_module_version = 1;

// Why a module could not be had.
enum class LoadErrorKind {
    none,
    invalid_name,   // FROM or TO could escape the module directory
    not_found,      // no FROM%TO.so in the directory
    cannot_load,    // the loader refused the file
    bad_version,    // _lib_version is missing or not supported_module_version
    missing_entry,  // an _icv_ entry point is not exported
    untrusted,      // the file or its directory is writable by others or owned by a stranger
};

struct LoadError {
    LoadErrorKind kind = LoadErrorKind::none;
    std::string message;  // for the user: names the file and the reason
};

// The module's C entry points, resolved once at load.
struct ModuleEntryPoints {
    void *(*open)();
    void *(*open_attr)(int flag, void *reserved);
    std::size_t (*iconv)(void *cd, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                         std::size_t *outbytesleft);
    void (*close)(void *cd);
    int (*iconvctl)(void *cd, int request, void *arg);
    std::size_t (*iconvstr)(char *instr, std::size_t *inlen, char *outstr, std::size_t *outlen,
                            int flag);
};

class Module;
struct LoadResult {
    std::shared_ptr<const Module> module;  // null when loading failed
    LoadError error;
    explicit operator bool() const { return module != nullptr; }
};

// One loaded module. Modules loaded from files stay mapped for the life of
// the process, as the loader's table holds them.
class Module {
  public:
    // Loads `file` (a path; it is never looked up in the loader's search
    // path). Each file is loaded once for the process, checked then, and
    // kept: a later load of the same file, resolved, returns the same
    // module and touches nothing but the path, so a file replaced on disk
    // after its load is not seen until the process starts again. Safe to
    // call from several threads at once.
    static LoadResult load_file(const std::string &file);
    // Loads FROM%TO.so from `dir`.
    static LoadResult load(const std::string &dir, std::string_view from, std::string_view to);
    // A module whose entry points are linked into the program itself:
    // nothing is loaded or unloaded; `name` stands where the file would.
    static std::shared_ptr<const Module> linked_in(const ModuleEntryPoints &entry,
                                                   std::string name);

    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    const ModuleEntryPoints &entry() const { return entry_; }
    // Converts, on a conversion of its own, one UTF-8 character that no
    // Big5 code set has, with transliteration asked for: a module loads its
    // transliteration library the first time a conversion needs it, so
    // this makes it do so now, if it can. False when the character did not
    // need transliterating (a module that reads another code set), so that
    // whether the library loads cannot be told this way.
    bool ask_for_transliteration() const;
    const std::string &file() const { return file_; }
    int version() const { return version_; }

  private:
    Module(void *handle, std::string file, int version, ModuleEntryPoints entry);
    static LoadResult load_checked(const std::string &path, const std::string &resolved);

    void *handle_;
    std::string file_;
    int version_;
    ModuleEntryPoints entry_;
};

// A code set name is accepted only if it cannot leave the module directory
// or split the conversion name: no '/', no '%', not empty, no leading '.'.
bool is_valid_code_set_name(std::string_view name);

// "FROM%TO.so"
std::string module_file_name(std::string_view from, std::string_view to);

}  // namespace icv
