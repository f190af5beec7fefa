// The built program previewing pages of a hostile device: pages of a few
// hundred bytes whose headers declare pictures of hundreds of millions of
// pixels, within the bounds the writers take, that a decoder believing them
// would need gigabytes for. The preview draws nothing of them, shows no
// message, and the program's peak memory (VmHWM) stays within what one page
// may take to decode; a sound page previews after them.
#include "user_flow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/image_header.h"
#include "support/process_memory.h"

namespace tallow::test {
namespace {

// Newest first in the list: the four hostile documents, then a sound colour
// one. Their page counts differ, so that the page count shown tells each
// click's preview from the one before.
constexpr const char* kHostileStore = R"(<mfp name="Sim MFP">
  <box id="1" name="Scans">
    <doc id="C01" name="Colour" timestamp="2026/12/01 09:00:00" pages="5" color="1"
         width="850" height="1100" dpi="100"/>
    <doc id="A01" name="Raw RGB" timestamp="2026/12/02 09:00:00" pages="4" color="0"
         coding="raw-rgb" width="16000" height="16000"/>
    <doc id="A02" name="Deflate RGB" timestamp="2026/12/03 09:00:00" pages="3" color="0"
         coding="deflate-rgb" width="16000" height="16000"/>
    <doc id="A03" name="Progressive" timestamp="2026/12/04 09:00:00" pages="2" color="1"
         coding="progressive" width="23170" height="23170"/>
    <doc id="A04" name="Progressive CMYK" timestamp="2026/12/05 09:00:00" pages="1" color="1"
         coding="progressive-cmyk" width="23170" height="23170"/>
  </box>
</mfp>)";

struct HostileRow {
  std::size_t row;
  const char* name;
};
constexpr HostileRow kHostileRows[] = {
    {0, "progressive CMYK JPEG 23170 x 23170"},
    {1, "progressive JPEG 23170 x 23170"},
    {2, "Deflate RGB TIFF 16000 x 16000"},
    {3, "uncompressed RGB TIFF 16000 x 16000"},
};
constexpr std::size_t kColourRow = 4;

TEST_F(UserFlowTest, HostilePagesPreviewWithinTheMemoryOfOnePage) {
  StartSimulator(kHostileStore);
  StoreTheSimulatedMfp();
  Start();
  Layout l;
  // The root and the box; the header and five documents.
  ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 2, 6));
  const XRect frame = PlaceMain(l, res::IDC_MAIN_PREVIEW_FRAME);
  const XRect pageCount = PlaceMain(l, res::IDC_MAIN_PAGE_COUNT);
  const XRect check = PlaceMain(l, res::IDC_MAIN_PREVIEW);
  input_->Click(CenterX(check), CenterY(check));
  const pid_t pid = program_->Pid();
  ASSERT_TRUE(WaitUntilIdle(pid, std::chrono::milliseconds(500), kWait));
  const std::optional<std::uint64_t> before = ProcessMemory(pid, "VmHWM");
  ASSERT_TRUE(before);

  // A click on a row, then the program at rest once it has shown the row's
  // page count: the preview is downloaded, loaded and painted by then.
  const auto preview = [&](std::size_t row) {
    const std::vector<std::uint32_t> countBefore = Pixels(*input_, pageCount);
    ASSERT_NO_FATAL_FAILURE(SelectDocument(l, row));
    ASSERT_TRUE(WaitFor([&] { return Pixels(*input_, pageCount) != countBefore; }, seconds(120)))
        << "the page count did not change";
    ASSERT_TRUE(WaitUntilIdle(pid, std::chrono::seconds(1), seconds(120)))
        << "the program did not come to rest";
  };

  for (const HostileRow& hostile : kHostileRows) {
    SCOPED_TRACE(hostile.name);
    ASSERT_NO_FATAL_FAILURE(preview(hostile.row));
    const std::optional<std::uint64_t> peak = ProcessMemory(pid, "VmHWM");
    ASSERT_TRUE(peak) << "the program is gone: " << program_->Stderr();
    EXPECT_LE(*peak - *before, kMaxImageDecodeBytes)
        << "peak memory " << (*peak >> 20) << " MiB, " << (*before >> 20) << " MiB before";
    // Nothing drawn, nothing said.
    const auto screen = input_->Grab();
    ASSERT_TRUE(screen);
    EXPECT_LT(DarkPixels(*screen, frame), frame.width * frame.height / 50) << "a picture drawn";
    EXPECT_FALSE(WindowTitled("Communication"));
    Shot("h-" + std::to_string(hostile.row) + "-hostile-page");
  }

  // A sound page after them shows.
  ASSERT_NO_FATAL_FAILURE(preview(kColourRow));
  EXPECT_TRUE(WaitFor([&] { return PageInFrame(frame); })) << "no page in the preview frame";
  Shot("h-colour-page");

  const XRect exit = PlaceMain(l, res::IDC_MAIN_EXIT);
  input_->Click(CenterX(exit), CenterY(exit));
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

}  // namespace
}  // namespace tallow::test
