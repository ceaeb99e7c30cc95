// What index building tells navigation when it is done.
#pragma once

namespace DMX::NAV
{
class NavManagerInterface
{
public:
    virtual ~NavManagerInterface() = default;
    // bReady: an index exists now; false: there is none.
    virtual void OnIndexReady(bool bReady) = 0;
};
} // namespace DMX::NAV
