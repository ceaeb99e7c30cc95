// The duration and bitrate analysers: per stream, the listeners that tell the duration analysis whether its begin
// phase, a sample point or an end window has seen enough, and write into the stream record its last time with
// its position and its bitrate estimate. Each is also its codec's scaner, so that the analysis fills the stream's
// collection.
//
// Only their construction exists yet: nothing runs an analysis, each answers that it has seen enough, and none
// writes into its record, whose last time, its position and bitrate estimate keep their constructed values.
#pragma once

#include "navigation/NavParserNotify.h"
#include "navigation/NavScanerBase.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class SRStream;
}

namespace DMX::NAV
{
class NavCollection;

class NavAnalyzeBase : public NavParserNotify
{
public:
    NavAnalyzeBase(const SPL::StreamKey& key, SRStream* pOwner) : NavParserNotify(key), m_pOwner(pOwner) {}

    // bEndOfData: the analysis reached the end of the data.
    virtual bool IsDoneBegin(bool bEndOfData);
    virtual bool IsDonePoint();
    virtual bool IsDoneEnd();

    SRStream* GetOwner() const { return m_pOwner; }

    BYTE m_bDoneBegin = 0;
    BYTE m_bDonePoint = 0;
    BYTE m_bDoneEnd = 0;

protected:
    // The record that owns the analyser; not owned.
    SRStream* m_pOwner;
};

// The common end-window form of the picture analysers.
class NavAnalyzeVideo : public NavAnalyzeBase
{
public:
    using NavAnalyzeBase::NavAnalyzeBase;
};

// The codec analysers, each on its codec's scaner: the key goes to both listener bases, the collection to the
// scaner.
class NavAnalyzeVES : public NavAnalyzeBase, public NavScanerVES
{
public:
    NavAnalyzeVES(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeBase(key, pOwner), NavScanerVES(key, pCollection)
    {
    }
};

class NavAnalyzeH264 : public NavAnalyzeBase, public NavScanerH264
{
public:
    NavAnalyzeH264(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeBase(key, pOwner), NavScanerH264(key, pCollection)
    {
    }
};

class NavAnalyzeMPEG4 : public NavAnalyzeBase, public NavScanerMPEG4
{
public:
    NavAnalyzeMPEG4(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeBase(key, pOwner), NavScanerMPEG4(key, pCollection)
    {
    }
};

class NavAnalyzeVC1 : public NavAnalyzeBase, public NavScanerVC1
{
public:
    NavAnalyzeVC1(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeBase(key, pOwner), NavScanerVC1(key, pCollection)
    {
    }
};

class NavAnalyzeH263 : public NavAnalyzeBase, public NavScanerH263
{
public:
    NavAnalyzeH263(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeBase(key, pOwner), NavScanerH263(key, pCollection)
    {
    }
};

class NavAnalyzeHEVC : public NavAnalyzeVideo, public NavScanerHEVC
{
public:
    NavAnalyzeHEVC(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeVideo(key, pOwner), NavScanerHEVC(key, pCollection)
    {
    }
};

class NavAnalyzeAudio : public NavAnalyzeBase, public NavScanerAudio
{
public:
    NavAnalyzeAudio(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeBase(key, pOwner), NavScanerAudio(key, pCollection)
    {
    }
};

class NavAnalyzePES : public NavAnalyzeBase, public NavScanerPES
{
public:
    NavAnalyzePES(const SPL::StreamKey& key, NavCollection* pCollection, SRStream* pOwner)
        : NavAnalyzeBase(key, pOwner), NavScanerPES(key, pCollection)
    {
    }
};
} // namespace DMX::NAV
