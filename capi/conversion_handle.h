// What an icv_t is.
#pragma once

#include "capi/icv.h"
#include "host/module.h"

struct icv_conversion {
    // Loaded modules stay loaded for the life of the process.
    const icv::Module *module;
    void *handle;  // from the module's _icv_open_attr
};
