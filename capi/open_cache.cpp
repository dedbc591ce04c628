#include "capi/open_cache.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace icv::capi {

namespace {

// Names as the caller spells them are unbounded: past this many, opens
// search again instead of growing the table.
constexpr std::size_t max_entries = 1024;

struct OpenCache {
    std::shared_mutex mutex;
    std::unordered_map<std::string, OpenTarget> targets;
};

OpenCache &open_cache() {
    // Never destroyed: other threads may still open while the process exits.
    static OpenCache *cache = new OpenCache;
    return *cache;
}

std::string key_of(std::string_view module_path, std::string_view tocode,
                   std::string_view fromcode) {
    std::string key;
    key.reserve(module_path.size() + tocode.size() + fromcode.size() + 2);
    // NUL cannot occur in any of the three.
    key.append(module_path).push_back('\0');
    key.append(tocode).push_back('\0');
    key.append(fromcode);
    return key;
}

}  // namespace

OpenTarget find_opened(std::string_view module_path, std::string_view tocode,
                       std::string_view fromcode) {
    OpenCache &cache = open_cache();
    std::string key = key_of(module_path, tocode, fromcode);
    std::shared_lock lock(cache.mutex);
    auto found = cache.targets.find(key);
    return found == cache.targets.end() ? OpenTarget{} : found->second;
}

void remember_opened(std::string_view module_path, std::string_view tocode,
                     std::string_view fromcode, OpenTarget target) {
    OpenCache &cache = open_cache();
    std::string key = key_of(module_path, tocode, fromcode);
    std::unique_lock lock(cache.mutex);
    if (cache.targets.size() < max_entries)
        cache.targets.emplace(std::move(key), target);
}

}  // namespace icv::capi
