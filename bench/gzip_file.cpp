// zlib when the build found it, the gzip program otherwise: the inputs
// must load on a machine without zlib's headers too.
#include "gzip_file.h"

#include <cstdio>

#ifdef ICV_BENCH_HAVE_ZLIB
#include <zlib.h>
#endif

std::optional<std::string> read_gzip_file(const std::string &path) {
    std::string data;
    char chunk[1 << 16];
#ifdef ICV_BENCH_HAVE_ZLIB
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr)
        return std::nullopt;
    int n;
    while ((n = gzread(f, chunk, sizeof chunk)) > 0)
        data.append(chunk, static_cast<size_t>(n));
    const bool ok = n == 0;
    gzclose(f);
    if (!ok)
        return std::nullopt;
#else
    // The path goes to the shell inside single quotes: refuse any that
    // could close them.
    if (path.find('\'') != std::string::npos)
        return std::nullopt;
    const std::string command = "gzip -dc -- '" + path + "'";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return std::nullopt;
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
        data.append(chunk, n);
    if (pclose(p) != 0)
        return std::nullopt;
#endif
    return data;
}
