// The memory that previewing one page takes in the built program, as the
// kernel counts it (/proc/<pid>/status), on a private Xvfb against the
// simulator on loopback. For each page a program of its own: the box listed
// and Preview ticked, its peak memory started again from what it then holds,
// one click on the document's row, and once it has shown the page count and
// come to rest:
//   peak   its peak memory (VmHWM)
//   rise   that peak above what it held before the click: what the preview
//          of the page took at most
//   kept   what it holds then above what it held before: the page as shown
// The device's pages (colour JPEG, black-and-white G4 TIFF, A4 at 200 and at
// 600 dpi) and hostile ones (a few hundred bytes declaring hundreds of
// millions of pixels): the rise of each within the memory one page may take
// to decode (256 MiB).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/image_header.h"
#include "res/resource_ids.h"
#include "res/resources.h"
#include "support/process_memory.h"
#include "support/program_copy.h"
#include "support/screen_layout.h"
#include "support/sim_process.h"
#include "support/x_input.h"
#include "support/x_windows.h"
#include "support/xvfb_server.h"

using namespace tallow;
using namespace tallow::test;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

struct Page {
  const char* name;
  const char* id;  // the document's, as the simulator gives it
  const char* doc;  // the rest of its <doc> element
};

// Listed newest first: the row of page i is i.
constexpr Page kPages[] = {
    {"colour A4 200 dpi (JPEG)", "00000C02",
     R"(color="1" width="1654" height="2339" dpi="200")"},
    {"colour A4 600 dpi (JPEG)", "00000C06",
     R"(color="1" width="4960" height="7016" dpi="600")"},
    {"B/W A4 200 dpi (G4 TIFF)", "00000B02",
     R"(color="0" width="1654" height="2339" dpi="200")"},
    {"B/W A4 600 dpi (G4 TIFF)", "00000B06",
     R"(color="0" width="4960" height="7016" dpi="600")"},
    {"hostile: progressive CMYK JPEG 23170 x 23170", "00000A04",
     R"(color="1" coding="progressive-cmyk" width="23170" height="23170")"},
    {"hostile: progressive JPEG 23170 x 23170", "00000A03",
     R"(color="1" coding="progressive" width="23170" height="23170")"},
    {"hostile: Deflate RGB TIFF 16000 x 16000", "00000A02",
     R"(color="0" coding="deflate-rgb" width="16000" height="16000")"},
    {"hostile: uncompressed RGB TIFF 16000 x 16000", "00000A01",
     R"(color="0" coding="raw-rgb" width="16000" height="16000")"},
};
constexpr int kPageCount = static_cast<int>(std::size(kPages));

std::string Store() {
  std::string xml = "<mfp name=\"Bench\">\n  <box id=\"1\" name=\"Scans\">\n";
  // The list shows the device's last document first: the first page last.
  for (int i = kPageCount - 1; i >= 0; --i) {
    const Page& p = kPages[i];
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026/11/%02d 09:00:00", 28 - i);
    xml += std::string("    <doc id=\"") + p.id + "\" name=\"Page " + std::to_string(i + 1) +
           "\" timestamp=\"" + stamp + "\" pages=\"1\" " + p.doc + "/>\n";
  }
  return xml + "  </box>\n</mfp>";
}

// Ended on a failure, whose exit runs no destructors: the simulator would
// stay behind.
SimProcess* g_sim = nullptr;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_preview_memory: %s\n", what.c_str());
  if (g_sim) g_sim->Terminate();
  std::exit(1);
}

struct Figures {
  std::uint64_t peak = 0;
  std::uint64_t rise = 0;
  std::uint64_t kept = 0;
  bool reset = false;  // the peak started again before the click
};

// A program of its own previews the page in |row|.
Figures Measure(const std::string& display, ProgramCopy& copy, int row) {
  ProgramProcess program(copy, display);
  XWindows windows(display);
  XInput input(display);
  if (!windows.ok() || !input.ok()) Fail("no X connection");
  const auto main = windows.WaitForWindow(
      program.Pid(), [](const XTopWindow& w) { return w.title == "Tallowmere"; }, seconds(30));
  if (!main) Fail("no main window; " + program.Stderr());
  std::optional<Layout> layout;
  if (!WaitFor([&] {
        layout = MainWindowLayout(input, main->id);
        return layout && layout->clientTop > 0 &&
               InkBands(input, PlaceMain(*layout, res::IDC_MAIN_BOX_TREE)).size() >= 2;
      }, seconds(30))) {
    Fail("no boxes listed");
  }
  const Layout& l = *layout;
  const Band box = InkBands(input, PlaceMain(l, res::IDC_MAIN_BOX_TREE))[1];
  input.Click(box.right - 3, (box.top + box.bottom) / 2);
  const XRect list = PlaceMain(l, res::IDC_MAIN_DOCUMENT_LIST);
  if (!WaitFor([&] { return static_cast<int>(InkBands(input, list).size()) > kPageCount; },
               seconds(30))) {
    Fail("no documents listed");
  }
  const std::vector<Band> rows = InkBands(input, list);
  const XRect check = PlaceMain(l, res::IDC_MAIN_PREVIEW);
  input.Click(CenterX(check), CenterY(check));
  const pid_t pid = program.Pid();
  if (!WaitUntilIdle(pid, milliseconds(500), seconds(30))) Fail("the program did not come to rest");

  Figures f;
  const std::optional<std::uint64_t> held = ProcessMemory(pid, "VmRSS");
  if (!held) Fail("no memory figures");
  f.reset = ResetPeakMemory(pid);
  const XRect count = PlaceMain(l, res::IDC_MAIN_PAGE_COUNT);
  const std::vector<std::uint32_t> countBefore = Pixels(input, count);
  const Band& band = rows[static_cast<std::size_t>(row) + 1];
  input.Click(list.x + list.width / 3, (band.top + band.bottom) / 2);
  if (!WaitFor([&] { return Pixels(input, count) != countBefore; }, seconds(300))) {
    Fail("the page count did not change");
  }
  if (!WaitUntilIdle(pid, seconds(1), seconds(300))) Fail("the program did not come to rest");
  const std::optional<std::uint64_t> peak = ProcessMemory(pid, "VmHWM");
  const std::optional<std::uint64_t> now = ProcessMemory(pid, "VmRSS");
  if (!peak || !now) Fail("the program is gone: " + program.Stderr());
  f.peak = *peak;
  f.rise = *peak > *held ? *peak - *held : 0;
  f.kept = *now > *held ? *now - *held : 0;
  windows.Close(*main);
  if (!program.WaitForExit(seconds(30))) Fail("the program did not end");
  return f;
}

double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

int main() {
  res::RegisterProgramResources();
  XvfbServer xvfb;
  if (!xvfb.ok()) Fail("no Xvfb");
  SimOptions options;
  options.config = Store();
  SimProcess sim(options);
  g_sim = &sim;
  // Made before any program asks, so that the downloads take what a device
  // that has the page takes.
  for (const Page& p : kPages) {
    sim.Get("/loadimg.cgi?FileID=" + std::string(p.id) + "&PageNumber=1");
  }
  ProgramCopy copy;
  copy.Write("program/setting/tallowmere.ini",
             "[MFPInfo]\nmachineName=Bench\nIPv4Address=127.0.0.1\nhttpPortNumber=" +
                 std::to_string(sim.Port()) +
                 "\nisNotShowDlg=1\n[SettingInfo]\nboxIndex=1\nSimpleMode=0\nDeleteFile=0\nfolderPath=" +
                 copy.File("out") + "\n");

  std::printf("preview of one page in the built program, its memory (one decode may take %.0f MiB):\n",
              MiB(kMaxImageDecodeBytes));
  for (int i = 0; i < kPageCount; ++i) {
    const Figures f = Measure(xvfb.Display(), copy, i);
    std::printf("  %-46s peak %6.0f MiB  rise %6.0f MiB%s  kept %5.0f MiB  within: %s\n", kPages[i].name,
                MiB(f.peak), MiB(f.rise), f.reset ? "" : " (peak not reset)", MiB(f.kept),
                f.rise <= kMaxImageDecodeBytes ? "yes" : "NO");
    std::fflush(stdout);
  }
  return 0;
}
