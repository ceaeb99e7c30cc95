// What the formats "ps" and "pes-payload" share: a stand-in for the program and system stream containers that
// gives every stream key its own carrier, and the choice between MPEG-2 program and MPEG-1 system streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "Dump.h"
#include "containers/ps/PSPESStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ss/SSESStream.h"
#include "containers/ss/SSHdrPack.h"
#include "containers/ss/SSParserConsumer.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/StartCode.h"
#include "streamlib/StreamKey.h"

namespace dump
{
// Stream keys as the containers make them: only private_stream_1 keys carry a sub-stream id, and MPEG-1
// packets have none.
inline SPL::StreamKey PacketKey(const SPL_PS::PSPesPacket& h)
{
    return SPL::StreamKey(0, h.stream_id, h.stream_id == SPL_PS::PSPesPacket::STREAM_ID_PRIVATE_1 ? h.sub_stream_id : 0,
                          0, 0);
}
inline SPL::StreamKey PacketKey(const SPL_SS::SSHdrPacket& h) { return SPL::StreamKey(0, h.stream_id, 0, 0, 0); }

// Hands each packet event to the carrier of its key, made on first sight, so that the packet is stepped over
// and its continuation bytes reach that carrier; every other event goes to onOther.
template <class Carrier>
class CarrierRouter : public SPL::BaseEventConsumer
{
public:
    CarrierRouter() = default;
    CarrierRouter(const CarrierRouter&) = delete;
    CarrierRouter& operator=(const CarrierRouter&) = delete;
    ~CarrierRouter() override
    {
        for (auto& entry : m_Carriers)
            delete entry.second;
    }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        if (auto* packet = dynamic_cast<typename Carrier::PacketEvent*>(event))
        {
            const SPL::StreamKey key = PacketKey(*packet->GetHeader());
            auto it = m_Carriers.find(key);
            if (it == m_Carriers.end())
            {
                it = m_Carriers.emplace(key, new Carrier(key, nullptr)).first;
                if (onNewCarrier)
                    onNewCarrier(*it->second);
            }
            return it->second->OnEvent(event, info);
        }
        if (onOther)
            onOther(event);
        // Without a skip the processor counts a header as processed only up to its start, so a header that is
        // the last unit of a chunk would be presented, and reported, again with the next one.
        info->skip = 1;
        return true;
    }
    // A carrier names itself as the consumer of its continuation bytes, so none come here.
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override
    {
        for (auto& entry : m_Carriers)
            entry.second->Reset();
    }
    void EndOfStream() {}

    std::function<void(Carrier&)> onNewCarrier;
    std::function<void(SPL::BaseEvent*)> onOther;

private:
    std::map<SPL::StreamKey, Carrier*> m_Carriers;
};

// The first pack header tells an MPEG-1 system stream ('0010') from a program stream.
inline bool IsMPEG1SystemStream(const dump::FileBytes& file)
{
    if (file.size() < 5)
        return false;
    const BYTE* end = file.data() + file.size();
    const BYTE* limit = end - 4; // the pack test reads 5 bytes
    for (const BYTE* p = SPL::FindStartCodePrefix(file.data(), limit, end); p != nullptr;
         p = SPL::FindStartCodePrefix(p + 1, limit, end))
        if (p[3] == 0xBA)
            return SPL_SS::SSHdrPack::IsPackHeader(p);
    return false;
}

// Containers run under the plain processor only: the in-place one hands no continuation to a carrier.
inline bool RefuseInPlace(const Options& options)
{
    if (!options.inplace)
        return false;
    std::fprintf(stderr, "kolbrin-dump: format %s runs its container under the plain processor only\n",
                 options.format.c_str());
    return true;
}

// Runs the program-stream or the MPEG-1 system-stream parse, as the file is, with a router whose setup is
// given for either carrier kind.
template <class SetupPS, class SetupSS>
void RunPacketStream(const Options& options, const dump::FileBytes& file, SetupPS setupPS,
                     SetupSS setupSS)
{
    if (IsMPEG1SystemStream(file))
        RunProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, CarrierRouter<SPL_SS::SSESStream>>(
            options, file, setupSS);
    else
        RunProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                     CarrierRouter<SPL_PS::PSPESStream>>(options, file, setupPS);
}
} // namespace dump
