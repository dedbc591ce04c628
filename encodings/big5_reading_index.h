/*
 * The complete Big5-to-Unicode table as a direct index (generated as
 * generated/big5_reading_index.cpp): the reading of every lead and trail
 * byte, 0 for none, for the run converter of the module that reads Big5.
 * Only that module links it; the descriptor keeps the bisection.
 */
#ifndef ENCODINGS_BIG5_READING_INDEX_H
#define ENCODINGS_BIG5_READING_INDEX_H

#include "encodings/big5.h"
#include "encodings/big5_family.h"

extern "C" const big5_family_index big5_reading_index;

/* Big5 with its reading index, as the family's run converters expect. */
struct big5_reading_codec : big5_codec {
    static const big5_family_index &index() { return big5_reading_index; }
};

#endif
