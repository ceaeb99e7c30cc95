// The registration records of the two filter classes: name, merit and the pins that advertise the filters to
// graph builders ("Input" of any type, "Audio Output" and "Video Output" of the MPEG, AC-3, H.264 and HEVC
// types). At run time the filter has one input and one output per stream found, whatever was registered.
#pragma once

#include "platform/ClassFactory.h"

namespace DMX
{
constexpr DWORD MERIT_DEMULTIPLEXER = 0x800200;
constexpr DWORD MERIT_STREAM_PARSER = 0x400000;

extern const AMOVIESETUP_FILTER g_DemultiplexerSetup;
extern const AMOVIESETUP_FILTER g_StreamParserSetup;
} // namespace DMX
