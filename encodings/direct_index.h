/*
 * A direct index from BMP code point to a 16-bit target code, as
 * encodings/generator/direct_index.py writes it, 0 for no code:
 * <name>_low holds U+0000 to U+07FF (the code points of up to two UTF-8
 * bytes), <name> one entry per code point from U+0000 to U+FFFF, 0 below
 * U+0800, so that an overlong three-byte sequence finds no code. One
 * load, no search, no branch: the run converters of the modules use it
 * beside the bisection that the descriptors keep.
 */
#ifndef ENCODINGS_DIRECT_INDEX_H
#define ENCODINGS_DIRECT_INDEX_H

enum { DIRECT_INDEX_LOW_LEN = 0x800, DIRECT_INDEX_LEN = 0x10000 };

/* Declares the two arrays of an index of the module; hidden, so that a
   run converter reaches them without going through the GOT. */
#define ICV_DECLARE_DIRECT_INDEX(name)                           \
    extern const unsigned short name##_low[DIRECT_INDEX_LOW_LEN] \
        __attribute__((visibility("hidden")));                   \
    extern const unsigned short name[DIRECT_INDEX_LEN] __attribute__((visibility("hidden")))

#endif
