/*
 * What a run converter from UTF-8 writes for a valid character that has
 * no code in the target, under the flag words that ask nothing of the
 * cycle for it: the target's replacement ("?"), nothing (NON_ID_SKIP),
 * or the "NI--" escape of each of its bytes (NON_ID_TO_HEX). The
 * character's bytes count as non-identical, as in the cycle. Under
 * NON_ID_TRANSLIT, or when the result does not fit, the run stops in
 * front of the character and the cycle takes it.
 *
 * Only for a target that writes ASCII as itself, one byte each.
 */
#ifndef MODULES_UNMAPPED_IN_RUN_H
#define MODULES_UNMAPPED_IN_RUN_H

#include <stddef.h>

#include "generic_iconv/generic_iconv.h"

class unmapped_in_run {
  public:
    explicit unmapped_in_run(const generic_iconv_state *st) {
        const int flags = st->flags;
        const encoding_desc *to = st->to_enc;
        if (flags & NON_ID_SKIP)
            action_ = action::skip;
        else if (flags & NON_ID_TO_HEX)
            action_ = st->saved_len == 0 ? action::hex : action::leave;
        else if (flags & NON_ID_TRANSLIT)
            action_ = action::leave;
        else if (to->non_id_chars_len == sizeof(unsigned) && to->non_id_chars[0] < 0x80) {
            action_ = action::replace;
            replacement_ = static_cast<unsigned char>(to->non_id_chars[0]);
        }
    }

    /* Writes what the flags say for the len-byte character at in and
       steps over it; false, with nothing done, when the cycle must. */
    bool take(const unsigned char *&in, size_t len, unsigned char *&out,
              const unsigned char *out_end) {
        const size_t room = static_cast<size_t>(out_end - out);
        switch (action_) {
            case action::leave:
                return false;
            case action::skip:
                break;
            case action::replace:
                if (room < 1)
                    return false;
                *out++ = replacement_;
                break;
            case action::hex:
                if (room < 6 * len)
                    return false;
                for (size_t i = 0; i < len; ++i) {
                    static constexpr char digits[] = "0123456789ABCDEF";
                    out[0] = 'N', out[1] = 'I', out[2] = '-', out[3] = '-';
                    out[4] = static_cast<unsigned char>(digits[in[i] >> 4]);
                    out[5] = static_cast<unsigned char>(digits[in[i] & 0xF]);
                    out += 6;
                }
                break;
        }
        in += len;
        non_identical_ += len;
        return true;
    }

    /* Adds the bytes taken to the call's count. */
    void commit(generic_iconv_state *st) const { st->non_id_count += non_identical_; }

  private:
    enum class action : unsigned char { leave, skip, replace, hex };
    action action_ = action::leave;
    unsigned char replacement_ = 0;
    size_t non_identical_ = 0;
};

#endif
