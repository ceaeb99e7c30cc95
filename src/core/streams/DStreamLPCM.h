// LPCM inside a container: the carrier alone, which leaves the sub-stream or Blu-ray header out of what it
// delivers (the payload offset its detector states).
#pragma once

#include "core/streams/DPSPESStream.h"
#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"

namespace DMX::STREAMS
{
template <class Carrier> class DStreamLPCM : public Carrier
{
public:
    using Carrier::Carrier;
};
} // namespace DMX::STREAMS
