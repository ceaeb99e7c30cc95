// What the dumps that run type detection inside a container ("detect", "demux") show of it: the values of the
// descriptor of a decided type, the type and values of a private_stream_1 sub-stream, and the unit printer of
// the elementary stream a carrier parses.
#pragma once

#include <memory>
#include <string>

#include "Dump.h"
#include "UnitPrinters.h"
#include "containers/detect/DetectPrivatePS.h"
#include "containers/detect/DetectStreams.h"
#include "streamlib/BaseStream.h"
#include "streamlib/StreamKey.h"

namespace dump
{
// The key's ToString text.
std::string KeyText(const SPL::StreamKey& key);
// The values of the descriptor of the detector's decided type (none for a type without a descriptor).
void AddDetectedValues(Fields& f, const SPL::DetectStreams& detector);
// "es_type" of a sub-stream: 3 AC-3, 4 DTS, 22 LPCM, "subpicture", 0 undecided.
void AddSubStreamType(Fields& f, const SPL::DetectPrivatePS& sub);
// The values of the sub-stream's descriptor of its decided kind.
void AddSubStreamValues(Fields& f, const SPL::DetectPrivatePS& sub);
// The printer of the elementary stream es (a carrier's GetESStream), subscribed to it, with "au" marks; null
// for none. sink: where its units go instead of the output.
std::unique_ptr<SPL::BaseNotify> MakeUnitPrinter(SPL::BaseStream* es, Output& out, int lane, UnitSink* sink = nullptr);
} // namespace dump
