/*
 * The Unicode-to-code pairs of CP950 and Big5-HKSCS below U+10000 as
 * flat direct indexes (encodings/generated/, written by
 * encodings/generator/gen_variant_direct_indexes.py from the tables),
 * for the writers' run converters: one load per character.
 */
#ifndef ENCODINGS_VARIANT_DIRECT_INDEXES_H
#define ENCODINGS_VARIANT_DIRECT_INDEXES_H

#include "encodings/direct_index.h"

ICV_DECLARE_DIRECT_INDEX(cp950_direct_index);
ICV_DECLARE_DIRECT_INDEX(big5hkscs_direct_index);

#endif
