// A layer of the parameter container typed by the extension set of the module that uses it; it adds nothing.
#pragma once

#include "params/CModuleConfig.h"

namespace ModuleConfig
{
template <class TExt> class CModuleConfigImpl : public CModuleConfig
{
public:
    using CModuleConfig::CModuleConfig;
};
} // namespace ModuleConfig
