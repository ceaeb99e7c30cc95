// The demultiplexer's layer of the parameter container over its extension set; it adds nothing.
#pragma once

#include "params/CModuleConfigImpl.h"
#include "platform/Types.h"

namespace DMX
{
// The demultiplexer's extension set of the parameter framework: it names the container's layer and has no
// members of its own.
enum class EConfigExt : UINT32
{
};
} // namespace DMX

class ModuleConfigParam : public ModuleConfig::CModuleConfigImpl<DMX::EConfigExt>
{
public:
    using ModuleConfig::CModuleConfigImpl<DMX::EConfigExt>::CModuleConfigImpl;
};
