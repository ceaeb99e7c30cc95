// The unit lines of the elementary-stream formats, shared by each format's own dump and by the dumps that run
// a format's parser inside a container ("detect"): one listener per format that turns each published state of
// its stream into a line. Run inside a container, a printer can mark the units that start an access unit with
// "au": true (a picture header, the first slice of a picture, a VOP, an audio frame, the LPCM header of a
// payload).
#pragma once

#include "Dump.h"
#include "streamlib/StreamState.h"
#include "streamlib/formats/h264/H264StateSlices.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/hevc/HEVCStateSlices.h"
#include "streamlib/formats/aac/AACHdr.h"
#include "streamlib/formats/ac3/AC3Hdr.h"
#include "streamlib/formats/dts/DTSHdr.h"
#include "streamlib/formats/mpa/AESHdr.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace dump
{
// Takes a printer's units in place of the output, for a dump that shows them in a form of its own: the unit's
// position, its line as the format's own dump has it, and whether it starts an access unit.
class UnitSink
{
public:
    virtual ~UnitSink() = default;
    virtual void OnUnit(long long position, const Fields& line, bool accessUnit) = 0;
};

// The kind a unit line names in its "unit" member; the frame lines of audio formats that name none are frames.
std::string UnitKind(const Fields& line);

class UnitPrinter : public SPL::BaseNotify
{
public:
    // markAccessUnits: add "au": true to the units that start an access unit; lane: the output lane whose next
    // unit ends each unit's size; sink: where the units go instead of the output.
    explicit UnitPrinter(Output& out, bool markAccessUnits = false, int lane = 0, UnitSink* sink = nullptr)
        : m_Out(out), m_bMarkAccessUnits(markAccessUnits), m_nLane(lane), m_pSink(sink)
    {
    }

protected:
    void Emit(long long position, Fields& fields, bool accessUnit)
    {
        if (m_pSink != nullptr)
            return m_pSink->OnUnit(position, fields, accessUnit);
        if (m_bMarkAccessUnits && accessUnit)
            fields.Bool("au", true);
        m_Out.Unit(position, fields, m_nLane);
    }

    Output& m_Out;
    bool m_bMarkAccessUnits;
    int m_nLane;
    UnitSink* m_pSink;
};

// MPEG-1/2 video: sequence, sequence_ext, display_ext, gop, picture, picture_ext, user_data.
class MpvPrinter : public UnitPrinter
{
public:
    using UnitPrinter::UnitPrinter;
    void Notify(SPL::StreamStateHelper* source) override;

private:
    // Of the last sequence header read: GOP time codes count their pictures with it.
    LONGLONG m_llFrameDuration = 0;
};

// H.264: one line per NAL unit that reads.
class H264Printer : public UnitPrinter
{
public:
    using UnitPrinter::UnitPrinter;
    void Notify(SPL::StreamStateHelper* source) override;

private:
    SPL_H264::H264StateSlices m_State;
};


// HEVC: one line per NAL unit that reads.
class HevcPrinter : public UnitPrinter
{
public:
    using UnitPrinter::UnitPrinter;
    void Notify(SPL::StreamStateHelper* source) override;

private:
    SPL_HEVC::HEVCStateSlices m_State;
};

// The line of one audio frame (MPEG audio, AC-3, DTS, ADTS), for EventPrinter (BareStream.h).
Fields MpaFrameLine(const SPL::BaseEventParser<SPL_AES::AESHdr>& event);
Fields Ac3FrameLine(const SPL::BaseEventParser<SPL_AC3::AC3Hdr>& event);
Fields DtsFrameLine(const SPL::BaseEventParser<SPL_DTS::DTSHdr>& event);
Fields AdtsFrameLine(const SPL::BaseEventParser<SPL_AAC::AACHdr>& event);

// MPEG-4 Part 2 visual: visual_object_sequence, visual_object, video_object, vol, gov, vop, user_data.
class Mpeg4vPrinter : public UnitPrinter
{
public:
    using UnitPrinter::UnitPrinter;
    void Notify(SPL::StreamStateHelper* source) override;
};

// VC-1 advanced profile: sequence, entry_point, picture.
class Vc1Printer : public UnitPrinter
{
public:
    using UnitPrinter::UnitPrinter;
    void Notify(SPL::StreamStateHelper* source) override;
};

// LPCM: the header that starts each payload, DVD ("header") or Blu-ray ("hdmv_header").
class LpcmPrinter : public UnitPrinter
{
public:
    using UnitPrinter::UnitPrinter;
    void Notify(SPL::StreamStateHelper* source) override;
};

// AES3: the data header that starts each payload.
class Aes3Printer : public UnitPrinter
{
public:
    using UnitPrinter::UnitPrinter;
    void Notify(SPL::StreamStateHelper* source) override;
};

// The MPEG audio record keeps no channel count: mode 3 (single channel) is one channel, every other mode two.
long long MpaChannels(const SPL_AES::AESHdr& h);

// The values of a detected descriptor, as the format's detect line shows them.
void AddMpvDetect(Fields& f, const SPL_VES::VESStreamDetector& detector);
void AddH264Detect(Fields& f, const SPL_H264::H264StreamDescriptor& descriptor);
void AddMpeg4vDetect(Fields& f, const SPL_MPEG4::MPEG4StreamDescriptor& descriptor);
void AddVc1Detect(Fields& f, const SPL_VC1::VC1StreamDescriptor& descriptor);
void AddHevcDetect(Fields& f, const SPL_HEVC::HEVCDescriptor& descriptor);
} // namespace dump
