/*
 * Whether a run converter from UTF-8 drops, where it finds it, a byte that
 * begins no character (0x80 to 0xC1, 0xFE, 0xFF): under ILLEGAL_SKIP the
 * cycle reads such a byte as an illegal sequence of its own, whatever
 * follows it, and drops it with nothing written and nothing counted.
 * Longer illegal sequences, whose length depends on the bytes after the
 * lead, stay the cycle's.
 */
#ifndef MODULES_ILLEGAL_IN_RUN_H
#define MODULES_ILLEGAL_IN_RUN_H

#include "generic_iconv/generic_iconv.h"

class illegal_in_run {
  public:
    explicit illegal_in_run(const generic_iconv_state *st)
        : skip_((st->flags & ILLEGAL_SKIP) != 0 && st->saved_len == 0) {}

    static constexpr bool begins_nothing(unsigned b) {
        return b - 0x80u <= 0xC1u - 0x80u || b >= 0xFEu;
    }

    /* True when the byte at hand is one the run steps over. */
    bool drops(unsigned b) const { return skip_ && begins_nothing(b); }

  private:
    bool skip_;
};

#endif
