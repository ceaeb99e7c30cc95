/*
 * Puts a stream's seek results back to not set; SRStream runs it at construction and again through
 * its ResetSeekData.
 */
#include "core/SRSeekData.h"

namespace DMX
{
void SRSeekData::Reset()
{
    m_llSeekStart = TIME_NOT_SET;
    m_llStartOffset = TIME_NOT_SET;
    m_llPicturePos = TIME_NOT_SET;
    m_llPositionDataEnd = TIME_NOT_SET;
    m_rtPictureTime = TIME_NOT_SET;
    m_rtBasePTS = TIME_NOT_SET;
    m_rtBaseTime = TIME_NOT_SET;
    m_PictureList.clear();
    m_rtStop = TIME_NOT_SET;
    m_llLastSeekPos = TIME_NOT_SET;
    m_bRepeat = 0;
}
} // namespace DMX
