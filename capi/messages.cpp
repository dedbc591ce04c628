// icv_strerror: what each errno value means when this library sets it.
#include <cerrno>

#include "capi/icv.h"

// Each result is a string literal, so threads can share it. Unlisted values get a text as well,
// which keeps the result from ever being null.
extern "C" const char *icv_strerror(int error) {
    switch (error) {
        case 0:
            return "no error";
        case E2BIG:
            return "no room left in the output buffer";
        case EILSEQ:
            return "illegal input sequence";
        case EINVAL:
            return "incomplete input sequence at the end of the input, or an invalid argument or "
                   "code-set name";
        case ENOENT:
            return "no such conversion is installed";
        // icv_open() also ends here for an exception other than bad_alloc, and for load errors
        // that are neither a bad name nor a missing module.
        case ENOEXEC:
            return "the conversion module cannot be used (not a module, wrong interface version, "
                   "or an entry point missing)";
        case ENOMEM:
            return "out of memory";
        case EBADF:
            return "not an open conversion";
        case ENOTSUP:
            return "unknown control request";
        default:
            return "unknown error";
    }
}
