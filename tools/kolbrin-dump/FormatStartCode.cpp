// Format "startcode": every 00 00 01 xx unit of the file, as {"unit": "0xXX"}.
#include "Dump.h"
#include "streamlib/BaseESStream.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BaseParser.h"
#include "streamlib/BaseParserConsumer.h"

namespace
{
// Lists start-code units with a minimal chain of parser, consumer, stream and listener. The parser
// finds each prefix, the consumer reads the byte after it into a header and wraps it in an event,
// and the stream passes the event to the subscribed Printer, which writes its position and code.
class StartCodeParser : public SPL::BaseParserSimple
{
public:
    StartCodeParser() : BaseParserSimple(1, 3) {}
    bool IsSync(const BYTE* p) const override { return SPL::IsStartCodePrefix(p); }
    const BYTE* FindNext() override
    {
        return FindNextStartCode([](const BYTE*) { return true; });
    }
};

struct StartCodeHdr : SPL::BaseHeaderSimple
{
    bool Read(const BYTE* data, UINT32 size)
    {
        Reset();
        // Three prefix bytes and one code byte are the least a unit can have: 00 00 01 B3 gives
        // code 0xB3.
        if (size < 4 || !SPL::IsStartCodePrefix(data))
            return false;
        code = data[3];
        m_bValid = 1;
        return true;
    }
    BYTE code = 0;
};

class StartCodeConsumer : public SPL::BaseParserConsumer
{
public:
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
    {
        if (!m_Hdr.Read(data, size))
            return nullptr;
        m_Event.Set(position, data, size, 0);
        return &m_Event;
    }
    StartCodeHdr m_Hdr;
    // The event points at m_Hdr, and both are reused for each unit, so a listener has to read the
    // code during Notify.
    SPL::BaseEventParser<StartCodeHdr> m_Event{&m_Hdr};
};

enum class StartCodeState : UINT32
{
    None = 0,
    Unit = 1,
};

class StartCodeStream : public SPL::BaseESStream<StartCodeState>
{
public:
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        return Dispatch(this, event, info, &StartCodeStream::OnUnit);
    }
    bool OnUnit(SPL::BaseEventParser<StartCodeHdr>* e, UINT32* skip)
    {
        // The scan moves on by one byte, not four, because a code byte can begin the next prefix.
        // In 00 00 01 00 00 01 B3 the second prefix starts at offset 3; a skip of four would pass
        // over unit 0xB3.
        return OnTyped(StartCodeState::Unit, e, skip, 1);
    }
};

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}
    void Notify(SPL::StreamStateHelper* source) override
    {
        // Both casts are unchecked. They hold because Run subscribes this printer only to a
        // StartCodeStream, which issues one type of event.
        auto* state = static_cast<StartCodeStream*>(source);
        auto* event = static_cast<SPL::BaseEventParser<StartCodeHdr>*>(state->GetEvent());
        m_Out.Unit(event->m_llPosition, dump::Fields().Hex("unit", event->GetHeader()->code));
    }

private:
    dump::Output& m_Out;
};

class StartCodeFormat : public dump::Format
{
public:
    const char* Name() const override { return "startcode"; }
    const char* Help() const override { return "every 00 00 01 xx unit"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        Printer printer(out);
        dump::RunProcessor<StartCodeParser, StartCodeConsumer, StartCodeStream>(
            options, file, [&](StartCodeStream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(StartCodeFormat);
} // namespace
