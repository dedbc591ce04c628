// The reverse table of a module that only writes Big5: nothing but the
// NUL pair, so that the module carries no table it never reads.
#include "encodings/big5.h"

extern "C" {
const tab_entry big5_unicode_tab[] = {{0, 0}};
const int big5_unicode_tab_len = sizeof big5_unicode_tab / sizeof big5_unicode_tab[0];
}
