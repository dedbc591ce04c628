/*
 * The Unicode-to-code pairs below U+10000 of every member of the Big5
 * family as flat direct indexes (encodings/generated/<member>_direct_index.cpp,
 * written by the member's generator beside its tables), for the writers'
 * run converters: one load per character. Only the modules that write a
 * member link its index.
 */
#ifndef ENCODINGS_BIG5_FAMILY_DIRECT_INDEXES_H
#define ENCODINGS_BIG5_FAMILY_DIRECT_INDEXES_H

#include "encodings/direct_index.h"

ICV_DECLARE_DIRECT_INDEX(big5_direct_index);
ICV_DECLARE_DIRECT_INDEX(cp950_direct_index);
ICV_DECLARE_DIRECT_INDEX(big5hkscs_direct_index);

#endif
