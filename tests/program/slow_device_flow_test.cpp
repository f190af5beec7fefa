// The built program against a device that sends slowly, over the network
// and over the simulated USB MFP. A trickle under 1 KiB per stall time ends
// a preview and a save as a failed download. Above it, what the window asks
// of the device itself (a preview page) gives up after the stall time, and
// the window answers again; a save of a page that keeps coming ends when
// the user cancels it (the button, or Esc in the progress window), in the
// middle of the page, with nothing saved and nothing deleted.
#include "user_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/trickles.h"

namespace tallow::test {
namespace {

// Both channels' page faults: whichever the stored device takes.
std::vector<std::string> Trickle(int bytesPerSecond) {
  const std::string rate = std::to_string(bytesPerSecond);
  return {"loadimg trickle " + rate, "getdata trickle " + rate};
}

class SlowDeviceFlowTest : public UserFlowTest {
 protected:
  // The simulator stored as the device, over the network or as the
  // simulated USB MFP, so that a start connects to it at once; |settings|
  // are further "SettingInfo" lines.
  void StoreTheDevice(bool usb, const std::string& settings = "") {
    if (!usb) {
      StoreTheSimulatedMfp(settings);
      return;
    }
    copy_.Write("program/setting/tallowmere.ini",
                "[MFPInfo]\nmachineName=Sim MFP\ndeviceInternalName=SIM-USB\nisUSB=1\n"
                "isNotShowDlg=1\n[SettingInfo]\nmachineName=Sim MFP\nboxIndex=1\n" +
                    settings + "folderPath=" + copy_.File("simple") + "\n");
  }

  // "Mode Change" > "Simple Mode" from the menu bar, by the keys.
  void SwitchToSimpleMode(Layout& l) {
    const std::vector<std::pair<int, int>> titles = MenuTitles(l);
    ASSERT_GE(titles.size(), 2u);
    OpenModeMenu(l, titles);
    ChooseSimpleModeInTheOpenMenu(l);
  }
};

// A device that trickles page data: a preview, downloaded on the user
// interface thread, must not hold the window for as long as the device goes
// on. With the stall time at 3 s the preview gives up with the failed
// download's message and shows no page, and the window answers again; a
// save of a trickled document fails with the same message and leaves no
// output and no page file.
TEST_F(SlowDeviceFlowTest, ATricklingDeviceFreezesNeitherPreviewNorSave) {
  StoreTheSimulatedMfp();
  Start({{"KIVOR_STALL_TIMEOUT_MS", "3000"}});
  Layout l;
  ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 3, 3));
  sim_->SetFaults({"loadimg trickle 100"});

  // Preview on, then the colour document: its page trickles.
  const XRect check = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_PREVIEW));
  input_->Click(CenterX(check), CenterY(check));
  ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 1));
  ASSERT_TRUE(WaitForTitle("Communication")) << "the preview did not give up";  // "Unable to download the file."
  Shot("9-preview-failed");
  input_->Key("Return");
  ASSERT_TRUE(Gone("Communication"));
  const XRect frame = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_PREVIEW_FRAME));
  const auto noPage = input_->Grab();
  ASSERT_TRUE(noPage);
  EXPECT_LT(DarkPixels(*noPage, frame), frame.width * frame.height / 50) << "a page in the preview";
  Shot("9-no-preview");

  // The window answers: the failure turned Preview off, and a click turns
  // it on again; with the device well again the page shows.
  sim_->SetFaults({});
  input_->Click(CenterX(check), CenterY(check));
  EXPECT_TRUE(WaitFor([&] { return PageInFrame(frame); })) << "no page in the preview frame";
  Shot("9-preview-again");

  // The save of a trickled document: the failed download's message, then
  // neither output nor page file.
  sim_->SetFaults({"loadimg trickle 100"});
  const std::string pdf = copy_.File("out/trickled.pdf");
  std::filesystem::create_directories(copy_.File("out"));
  ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, pdf, "9"));
  ASSERT_TRUE(WaitForTitle("Communication")) << "the save did not give up";
  Shot("9-save-failed");
  input_->Key("Return");
  ASSERT_TRUE(Gone("Progress"));
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_TRUE(FilesIn(copy_.File("program/work/save")).empty());
  EXPECT_TRUE(FilesIn(copy_.File("out")).empty());

  sim_->SetFaults({});
  const XRect exit = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_EXIT));
  input_->Click(CenterX(exit), CenterY(exit));
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
}

// A page that trickles at 500 bytes a second, above 1 KiB per stall time of
// 3 s but minutes long: the preview gives up after the stall time with the
// failed download's message and shows no page; Esc then ends the program.
// Over the network and over USB.
TEST_F(SlowDeviceFlowTest, APreviewOfAPageThatKeepsComingGivesUpAndEscEndsTheProgram) {
  for (bool usb : {false, true}) {
    SCOPED_TRACE(usb ? "USB" : "network");
    const std::string step = usb ? "21-usb" : "21-network";
    StoreTheDevice(usb);
    Start({{"KIVOR_STALL_TIMEOUT_MS", "3000"}});
    Layout l;
    ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 3, 3));
    sim_->SetFaults(Trickle(500));
    sim_->ClearLog();
    const XRect check = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_PREVIEW));
    input_->Click(CenterX(check), CenterY(check));
    ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 1));  // the colour one, about 250 KB
    // "Unable to download the file."
    ASSERT_TRUE(WaitForTitle("Communication")) << "the preview did not give up";
    EXPECT_TRUE(PageUnderWay(*sim_, usb));
    Shot(step + "-preview-failed");
    input_->Key("Return");
    ASSERT_TRUE(Gone("Communication"));
    const XRect frame = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_PREVIEW_FRAME));
    const auto noPage = input_->Grab();
    ASSERT_TRUE(noPage);
    EXPECT_LT(DarkPixels(*noPage, frame), frame.width * frame.height / 50) << "a page in the preview";
    input_->Key("Escape");
    EXPECT_EQ(program_->WaitForExit(seconds(10)), 0) << "Esc did not end the program";
    Shot(step + "-exited");
    sim_->SetFaults({});
  }
}

// A save whose page trickles at 500 bytes a second: once the device has
// taken the page's request the user cancels, with the Cancel button in
// Advanced Mode over the network, and with Enter to save and Esc to cancel
// in Simple Mode over USB. The progress window goes (the page is not
// waited for), nothing is saved, no page file stays, and the document is
// not deleted though the settings ask for it; the window answers and
// Exit ends the program.
TEST_F(SlowDeviceFlowTest, CancelEndsASaveOfAPageThatKeepsComing) {
  std::filesystem::create_directories(copy_.File("out"));
  for (bool usb : {false, true}) {
    SCOPED_TRACE(usb ? "USB, Simple Mode, Esc" : "network, Advanced Mode, Cancel");
    const std::string step = usb ? "22-usb" : "22-network";
    StoreTheDevice(usb, "DeleteFile=1\n");
    Start();
    Layout l;
    ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 3, 3));
    sim_->SetFaults(Trickle(500));
    sim_->ClearLog();
    const std::string pdf = copy_.File("out/slow.pdf");
    if (usb) {
      ASSERT_NO_FATAL_FAILURE(SwitchToSimpleMode(l));
      Shot(step + "-simple-mode");
      input_->Key("Return");  // Save, the default button
    } else {
      ASSERT_NO_FATAL_FAILURE(SelectDocument(l, 1));
      ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, pdf, step));
    }
    const auto progress = WaitForTitle("Progress");
    ASSERT_TRUE(progress) << program_->Stderr();
    ASSERT_TRUE(WaitFor([&] { return PageUnderWay(*sim_, usb); })) << "the page was not asked for";
    Shot(step + "-saving");
    if (usb) {
      input_->Key("Escape");
    } else {
      const Layout p = DialogLayout(*progress, res::IDD_PROGRESS);
      const XRect cancel = p.Place(TemplateRect(res::IDD_PROGRESS, res::IDC_PROGRESS_CANCEL));
      input_->Click(CenterX(cancel), CenterY(cancel));
    }
    // The page alone would take minutes.
    ASSERT_TRUE(Gone("Progress")) << "the save went on after Cancel";
    Shot(step + "-cancelled");
    EXPECT_FALSE(WindowTitled("Communication")) << "a message for a cancelled save";
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(FilesIn(copy_.File("out")).empty());
    EXPECT_TRUE(FilesIn(copy_.File("simple")).empty());
    EXPECT_TRUE(FilesIn(copy_.File("program/work/save")).empty());
    for (const std::string& line : sim_->Log()) {
      EXPECT_EQ(line.find(" DELETE"), std::string::npos) << line;
    }
    sim_->SetFaults({});
    if (usb) {
      const XRect exit = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_SIMPLE_EXIT));
      input_->Click(CenterX(exit), CenterY(exit));
    } else {
      const XRect exit = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_EXIT));
      input_->Click(CenterX(exit), CenterY(exit));
    }
    EXPECT_EQ(program_->WaitForExit(kWait), 0) << program_->Stderr();
  }
}

}  // namespace
}  // namespace tallow::test
