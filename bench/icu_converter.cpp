// ICU as a peer: ucnv_convertEx from one converter through a UTF-16 pivot
// to another, both opened once and reset per input.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "converter.h"

namespace {

// Owns both converters and closes them in the destructor, hence no copying: a copy would close
// them twice. They carry state during a call, so one object must not serve two threads at once.
class icu_converter final : public converter {
  public:
    icu_converter(UConverter *from, UConverter *to) : from_(from), to_(to) {}
    ~icu_converter() override {
        ucnv_close(from_);
        ucnv_close(to_);
    }
    icu_converter(const icu_converter &) = delete;
    icu_converter &operator=(const icu_converter &) = delete;

    size_t convert(const char *in, size_t len, char *out, size_t cap) override {
        UChar pivot[4096];
        // Both pointers start at the same place, which marks the pivot as empty.
        UChar *pivot_source = pivot;
        UChar *pivot_target = pivot;
        char *target = out;
        const char *source = in;
        UErrorCode err = U_ZERO_ERROR;
        // The two true arguments are reset, which clears state left by an earlier input, and
        // flush, which declares the input complete, so that a character cut off at the end is not
        // held back for a later call.
        ucnv_convertEx(to_, from_, &target, out + cap, &source, in + len, pivot, &pivot_source,
                       &pivot_target, pivot + 4096, true, true, &err);
        // U_FAILURE ignores ICU's warnings but covers a full output buffer.
        if (U_FAILURE(err) || source != in + len)
            return CONVERSION_FAILED;
        return static_cast<size_t>(target - out);
    }

  private:
    UConverter *from_;
    UConverter *to_;
};

}  // namespace

std::unique_ptr<converter> make_icu_pivot_converter(UConverter *from, UConverter *to) {
    return std::make_unique<icu_converter>(from, to);
}

std::unique_ptr<converter> make_icu_converter(const char *name, bool skip_illegal,
                                              std::string *canonical, std::string *error) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *utf8 = ucnv_open("UTF-8", &err);
    // ICU calls do nothing once err holds a failure, so one check further down covers both opens
    // and all the settings.
    UConverter *target = ucnv_open(name, &err);
    if (U_SUCCESS(err)) {
        // "?" like the module; illegal UTF-8 is dropped or stops the call.
        ucnv_setSubstChars(target, "?", 1, &err);
        ucnv_setFromUCallBack(target, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                              &err);
        ucnv_setToUCallBack(utf8, skip_illegal ? UCNV_TO_U_CALLBACK_SKIP : UCNV_TO_U_CALLBACK_STOP,
                            nullptr, nullptr, nullptr, &err);
        *canonical = ucnv_getName(target, &err);
    }
    if (U_FAILURE(err)) {
        *error = std::string("ICU converter ") + name + ": " + u_errorName(err);
        // ucnv_close accepts null, so this also serves when only one converter opened.
        ucnv_close(utf8);
        ucnv_close(target);
        return nullptr;
    }
    return make_icu_pivot_converter(utf8, target);
}
