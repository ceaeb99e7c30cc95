// Navigation and the index manager as the core connects them: each reads the source through a view of its own,
// navigation holds the scan parser and fills the registry's source kind, type and bitrate, and a stop lets go of
// all of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Demuxer.h"
#include "core/DemuxerSettings.h"
#include "filter/InputStreamReader.h"
#include "index/IDXManager.h"
#include "navigation/NavManager.h"
#include "support/RecordingPullCallback.h"
#include "support/ScriptedAsyncReader.h"
#include "support/TestStreams.h"

namespace
{
using namespace DMX;

TEST(NavManagerInit, NavigationAndIndexReadThroughViewsOfTheirOwn)
{
    struct Case
    {
        const char* name;
        UINT32 type;
        BYTE container;
    };
    for (const Case& c : {Case{"ts_mpeg2_mp2.ts", E_STREAM_TYPE_TRANSPORT, 1},
                          Case{"mpeg2_closed_gop.m2v", E_STREAM_TYPE_MPEG2_VIDEO, 0}})
    {
        SCOPED_TRACE(c.name);
        const std::string path = kolbrin_test::GeneratedStream(c.name);
        if (path.empty())
            continue;
        DemuxerSettings settings;
        kolbrin_test::RecordingPullCallback callback;
        std::unique_ptr<Demuxer> core(Demuxer::Create(&settings, &callback, 0));
        const std::vector<BYTE> bytes = kolbrin_test::ReadFile(path);
        kolbrin_test::ScriptedAsyncReader source(bytes);
        InputStreamReader reader;
        reader.SetReader(&source);
        ASSERT_EQ(core->CompleteConnect(&reader, L"/media/film.ts"), S_OK);

        NAV::NavManager* nav = core->GetNavManager();
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->m_pCallback, &callback);
        EXPECT_NE(nav->GetScanParser(), nullptr);
        IInputStreamReader* navReader = nav->GetReader();
        IInputStreamReader* indexReader = core->GetIndexManager().GetReader();
        ASSERT_NE(navReader, nullptr);
        ASSERT_NE(indexReader, nullptr);
        EXPECT_NE(navReader, indexReader);
        EXPECT_NE(navReader, &reader);
        EXPECT_NE(navReader, core->GetDispatcher().GetReaderView());
        // Moving one view moves neither the other nor playback's.
        ASSERT_EQ(navReader->SetPosition(1000), S_OK);
        EXPECT_EQ(indexReader->GetPosition(), 0);
        EXPECT_EQ(core->GetDispatcher().GetReaderView()->GetPosition(), 0);
        EXPECT_EQ(navReader->GetLength(), static_cast<LONGLONG>(bytes.size()));

        EXPECT_EQ(core->GetRoot().m_bContainer, c.container);
        EXPECT_EQ(core->GetRoot().m_dwType, c.type);
        std::wstring name;
        EXPECT_EQ(core->GetIndexFileName(name), S_OK);
        EXPECT_EQ(name, L"/media/film.ts.inx");

        core->Stop();
        EXPECT_EQ(nav->GetScanParser(), nullptr);
        EXPECT_EQ(nav->GetReader(), nullptr);
        EXPECT_EQ(core->GetIndexManager().GetReader(), nullptr);
    }
}
} // namespace
