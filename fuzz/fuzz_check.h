// A failed property ends the run the way a crash does, so that libFuzzer
// keeps the input and the corpus replay fails.
#ifndef FUZZ_FUZZ_CHECK_H
#define FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzz_property_failed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : fuzz_property_failed(#cond, __FILE__, __LINE__))

#endif
