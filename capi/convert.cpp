// icv_convert, icv_convert_string and icv_control: the module's own calls,
// guarded against what the module would take badly.
#include <cerrno>

#include "capi/conversion_handle.h"

namespace {

constexpr std::size_t failed_call = static_cast<std::size_t>(-1);

// The end of the text without an output buffer: iconv(3) callers expect a
// reset that drops whatever would have been written.
std::size_t reset_dropping_output(icv_t *cd) {
    char scratch[256];
    for (;;) {
        char *out = scratch;
        std::size_t room = sizeof scratch;
        errno = 0;
        std::size_t result = cd->module->entry().iconv(cd->handle, nullptr, nullptr, &out, &room);
        if (result != failed_call || errno != E2BIG)
            return result;
    }
}

}  // namespace

extern "C" size_t icv_convert(icv_t *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                              size_t *outbytesleft) {
    if (cd == nullptr) {
        errno = EBADF;
        return failed_call;
    }
    bool ending = inbuf == nullptr || *inbuf == nullptr;
    if (ending && (outbuf == nullptr || *outbuf == nullptr || outbytesleft == nullptr))
        return reset_dropping_output(cd);
    if (ending)
        return cd->module->entry().iconv(cd->handle, nullptr, nullptr, outbuf, outbytesleft);
    if (inbytesleft == nullptr || outbuf == nullptr || *outbuf == nullptr ||
        outbytesleft == nullptr) {
        errno = EINVAL;
        return failed_call;
    }
    return cd->module->entry().iconv(cd->handle, inbuf, inbytesleft, outbuf, outbytesleft);
}

extern "C" size_t icv_convert_string(icv_t *cd, const char *in, size_t *inlen, char *out,
                                     size_t *outlen) {
    if (cd == nullptr) {
        errno = EBADF;
        return failed_call;
    }
    if (in == nullptr || inlen == nullptr || out == nullptr || outlen == nullptr) {
        errno = EINVAL;
        return failed_call;
    }
    int flags = 0;
    if (cd->module->entry().iconvctl(cd->handle, ICV_GET_BEHAVIOR, &flags) != 0)
        return failed_call;
    errno = 0;
    // The module advances private copies of the pointers and never writes
    // through the input one.
    return cd->module->entry().iconvstr(const_cast<char *>(in), inlen, out, outlen, flags);
}

extern "C" int icv_control(icv_t *cd, int request, int *arg) {
    if (cd == nullptr) {
        errno = EBADF;
        return -1;
    }
    // The module takes a null argument as a broken promise and stops the
    // process; here it is an ordinary error. So are the module's own
    // requests that icv.h does not name, and flag bits it does not name.
    if (arg == nullptr || request < ICV_GET_BEHAVIOR || request > ICV_SET_TRANSLIT ||
        (request == ICV_SET_BEHAVIOR && (*arg & ~ICV_VALID_FLAGS) != 0)) {
        errno = EINVAL;
        return -1;
    }
    return cd->module->entry().iconvctl(cd->handle, request, arg);
}
