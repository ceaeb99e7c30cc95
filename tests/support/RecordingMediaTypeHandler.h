// A DMX::IMediaTypeHandler that keeps a copy of every media type offered to it, in the order of the offers.
#pragma once

#include <vector>

#include "platform/MediaType.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace kolbrin_test
{
class RecordingMediaTypeHandler : public DMX::IMediaTypeHandler
{
public:
    HRESULT AddMediaType(AM_MEDIA_TYPE& mt) override
    {
        CMediaType copy;
        if (FAILED(copy.Set(mt)))
            return E_OUTOFMEMORY;
        m_MediaTypes.push_back(std::move(copy));
        return S_OK;
    }

    const std::vector<CMediaType>& MediaTypes() const { return m_MediaTypes; }

    std::vector<CMediaType> m_MediaTypes;
};
} // namespace kolbrin_test
