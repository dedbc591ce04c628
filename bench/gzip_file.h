// Reads a whole gzip-compressed file into memory.
#ifndef BENCH_GZIP_FILE_H
#define BENCH_GZIP_FILE_H

#include <optional>
#include <string>

// The decompressed contents, or nothing when the file cannot be read.
std::optional<std::string> read_gzip_file(const std::string &path);

#endif
