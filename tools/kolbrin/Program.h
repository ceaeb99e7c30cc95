// kolbrin's run: the source, the demultiplexer from the module and a sink per output pin in one graph.
//
// demux: the graph runs until every connected sink has had its end of stream; in OUTDIR (made if missing; the
// current directory when none is given; none with --null) each pin n writes <n>.<ext> (ext by its subtype) and
// <n>.samples.jsonl (the sink's sidecar). Then, on stdout, a line per output pin
//   {"pin": "<name>", "n": N, "major": "<name>", "subtype": "<name>", "program": P, "pid": N, "stream_id": N,
//    "substream_id": N, "connected": true, "samples": N, "bytes": N, "first_time": T, "last_time": T}
// (the pin's stream information, the connection's type or else the pin's first, the times only if a sample had
// one, connected false when no sink took the pin) and the summary
//   {"source": "<FILE>", "stream_type": "<label>", "pins": N, "samples": N, "bytes": N, "copied": N, "seconds": S}
// copied counting the samples whose bytes lie outside the buffers the source read into. On a terminal, stderr
// shows the progress meanwhile.
// info: the graph is connected, not run; the pin lines without samples, bytes and times.
//
// Exit codes: 0; 2 for bad arguments, also a --set that no parameter has or that its parameter refuses; 1 when
// the source is refused or the run fails (an abort, the time limit, a module or file that cannot be had), with
// the reason on stderr. A run that failed still prints its lines; a failure before it prints none.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Arguments.h"
#include "platform/Guid.h"

namespace kolbrin::tool
{
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// The file extension of a pin's samples by its subtype: m2v h264 hevc m4v mpa ac3 aac dts pcm, else bin.
const char* ExtensionOfSubtype(const GUID& subtype);
// The run of parsed arguments.
int Run(const Arguments& arguments, std::FILE* out, std::FILE* err);
// The program: args without the program's name.
int Main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
} // namespace kolbrin::tool
