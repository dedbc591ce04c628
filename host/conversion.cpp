#include "host/conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "generic_iconv/generic_iconv.h"

namespace icv {

namespace {

void *const failed_handle = reinterpret_cast<void *>(static_cast<std::uintptr_t>(-1));
constexpr std::size_t failed_call = static_cast<std::size_t>(-1);

// The module takes a null input pointer as a flush and a null output pointer
// as "no output buffer", so empty spans must still pass a real address.
char empty_buffer[1];

char *input_pointer(std::string_view in) {
    // The module advances the pointer but never writes through it.
    return in.data() != nullptr ? const_cast<char *>(in.data()) : empty_buffer;
}

char *output_pointer(std::span<char> out) {
    return out.data() != nullptr ? out.data() : empty_buffer;
}

int errno_or(int fallback) {
    return errno != 0 ? errno : fallback;
}

// The outcome of one conversion call: a count on success, errno on failure.
Step step_of(std::size_t result, std::size_t consumed, std::size_t produced) {
    Step step;
    step.consumed = consumed;
    step.produced = produced;
    if (result == failed_call)
        step.error = errno_or(EIO);
    else
        step.non_identical = result;
    return step;
}

}  // namespace

OpenResult Conversion::open(std::shared_ptr<const Module> module, int flags) {
    errno = 0;
    void *handle = module->entry().open_attr(flags, nullptr);
    if (handle == failed_handle || handle == nullptr)
        return OpenResult{std::nullopt, errno_or(ENOMEM)};
    return OpenResult{Conversion(std::move(module), handle), 0};
}

Conversion::Conversion(std::shared_ptr<const Module> module, void *handle)
    : module_(std::move(module)), handle_(handle) {}

Conversion::Conversion(Conversion &&other) noexcept
    : module_(std::move(other.module_)), handle_(std::exchange(other.handle_, nullptr)) {}

Conversion &Conversion::operator=(Conversion &&other) noexcept {
    if (this != &other) {
        close();
        module_ = std::move(other.module_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Conversion::~Conversion() {
    close();
}

void Conversion::close() noexcept {
    if (handle_ != nullptr) {
        module_->entry().close(handle_);
        handle_ = nullptr;
    }
}

Step Conversion::convert(std::string_view in, std::span<char> out) {
    char *inp = input_pointer(in);
    char *outp = output_pointer(out);
    std::size_t inleft = in.size();
    std::size_t outleft = out.size();
    errno = 0;
    std::size_t result = module_->entry().iconv(handle_, &inp, &inleft, &outp, &outleft);
    return step_of(result, in.size() - inleft, out.size() - outleft);
}

Step Conversion::flush(std::span<char> out) {
    char *outp = output_pointer(out);
    std::size_t outleft = out.size();
    errno = 0;
    std::size_t result = module_->entry().iconv(handle_, nullptr, nullptr, &outp, &outleft);
    Step step;
    step.produced = out.size() - outleft;
    if (result == failed_call)
        step.error = errno_or(EIO);
    return step;
}

bool Conversion::reset() {
    // Held characters are few: a small buffer nearly always takes them.
    char small[256];
    Step step = flush(small);
    std::vector<char> discard;
    while (step.error == E2BIG && discard.size() < (1u << 20)) {
        discard.resize(std::max<std::size_t>(discard.size() * 4, 4096));
        step = flush(discard);
    }
    return step.ok();
}

ControlResult Conversion::control(int request, int value) {
    errno = 0;
    int arg = value;
    ControlResult result;
    if (module_->entry().iconvctl(handle_, request, &arg) != 0)
        result.error = errno_or(EIO);
    result.value = arg;
    return result;
}

int Conversion::behavior() {
    return control(CTL_GET_BEHAVIOR).value;
}

Step Conversion::convert_string(std::string_view in, std::span<char> out) {
    return icv::convert_string(*module_, in, out, behavior());
}

Step convert_string(const Module &module, std::string_view in, std::span<char> out, int flag) {
    std::size_t inleft = in.size();
    std::size_t outleft = out.size();
    errno = 0;
    std::size_t result =
        module.entry().iconvstr(input_pointer(in), &inleft, output_pointer(out), &outleft, flag);
    return step_of(result, in.size() - inleft, out.size() - outleft);
}

StringConversion convert_whole_string(const Module &module, std::string_view in, int flag) {
    // One-shot conversion cannot resume, so on E2BIG it starts over with
    // more room. Room for as many bytes as the input first: most outputs
    // are no longer, and memory stays near the input's own size. The limit
    // only stops a module that never fits.
    const std::size_t limit = 64 * in.size() + (1u << 20);
    std::size_t room = in.size() + 16;
    StringConversion result;
    for (;;) {
        result.text.assign(room, '\0');
        result.step = convert_string(module, in, result.text, flag);
        if (result.step.error != E2BIG || room >= limit)
            break;
        room = room * 2 > limit ? limit : room * 2;
    }
    result.text.resize(result.step.produced);
    result.stopped_at_nul = result.step.ok() && result.step.consumed < in.size();
    return result;
}

}  // namespace icv
