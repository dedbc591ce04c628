// What an icv_t is.
#pragma once

#include <memory>

#include "capi/icv.h"
#include "host/module.h"

struct icv_conversion {
    std::shared_ptr<const icv::Module> module;
    void *handle;  // from the module's _icv_open_attr
};
