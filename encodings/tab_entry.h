/* One pair of a mapping table of the Big5 family, the record that the
   modules export their tables in. */
#ifndef ENCODINGS_TAB_ENTRY_H
#define ENCODINGS_TAB_ENTRY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tab_entry {
    unsigned key;
    unsigned value;
} tab_entry;

#ifdef __cplusplus
}
static_assert(sizeof(tab_entry) == 8 && offsetof(tab_entry, key) == 0 &&
                  offsetof(tab_entry, value) == 4,
              "tab_entry is two 32-bit words, key first");
#endif

#endif
