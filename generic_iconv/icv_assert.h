/*
 * Assertions guard caller preconditions and engine invariants in every
 * build: they report through the C library's assertion reporter, so
 * NDEBUG must never switch them off.
 */
#ifdef NDEBUG
#undef NDEBUG
#endif
#include <assert.h>

/*
 * Like assert, but names the function that states the invariant, for
 * checks that live in a helper of that function.
 */
#define assert_in(function, expr) \
    ((expr) ? (void)0 : __assert_fail(#expr, __FILE__, __LINE__, function))
