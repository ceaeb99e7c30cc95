/*
 * Owns the stream records of one program and derives the base time they share. The list is changed
 * and copied under the root's lock, while the records are read outside it, so they must outlive
 * each copy.
 */
#include "core/SRProgram.h"

#include "core/SRRoot.h"
#include "core/SRStream.h"
#include "platform/Disp.h"
#include "streamlib/Logging.h"

namespace DMX
{
SRProgram::~SRProgram()
{
    for (SRStream* stream : m_Streams)
        delete stream;
}

void SRProgram::AddStream(SRStream* pStream)
{
    pStream->m_pProgram = this;
    // SRRoot::AddStream calls this with the registry's lock held, so the lock must let the same
    // thread enter twice.
    SPL_SYS::CAutoLock lock(&m_pRoot->GetLock());
    m_Streams.push_back(pStream);
}

std::vector<SRStream*> SRProgram::GetStreams() const
{
    SPL_SYS::CAutoLock lock(&m_pRoot->GetLock());
    return m_Streams;
}

void SRProgram::UpdateBaseTime()
{
    m_rtBaseTime = TIME_NOT_SET;
    const std::vector<SRStream*> streams = GetStreams();
    for (SRStream* stream : streams)
        stream->UpdateStartTime();

    REFERENCE_TIME video = TIME_NOT_SET;
    REFERENCE_TIME any = TIME_NOT_SET;
    for (const SRStream* stream : streams)
    {
        const REFERENCE_TIME first = stream->m_rtTimeFirst;
        if (first == TIME_NOT_SET)
            continue;
        // TIME_NOT_SET compares above every real time, so the first real one replaces it.
        if (first < any)
            any = first;
        if (stream->IsVideo() && first < video)
            video = first;
    }
    m_rtBaseTime = video != TIME_NOT_SET ? video : any;
    SPL_LOG(Logging::CAT_TRACE, 1, L"SRProgram::UpdateBaseTime m_Params.m_rtBaseTime = %s(%I64d)",
            CDisp(m_rtBaseTime).Text(), m_rtBaseTime);

    for (const SRStream* stream : streams)
    {
        const REFERENCE_TIME first = stream->m_rtTimeFirst;
        if (first == TIME_NOT_SET)
            continue;
        // The wide type keeps the subtraction from overflowing on extreme times. With a base of
        // 100000000, a first time of 135000000 gives 35000000 and sets the flag; exactly 30000000
        // does not.
        const __int128 spread = static_cast<__int128>(first) - m_rtBaseTime;
        if (spread > BASE_TIME_SPREAD || spread < -BASE_TIME_SPREAD)
            m_pRoot->m_bPtsUnreliable = 1;
    }
}
} // namespace DMX
