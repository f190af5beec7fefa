// A device that sends slowly but above 1 KiB per stall time, over the
// network and over USB. What the window asks of it itself (a preview page,
// a listing) is given up once it has taken the stall time, as a stalled
// exchange is, and the window answers again; a save's page is not cut by
// its total time, and Cancel (the button, or Esc in the progress window)
// ends the save in the middle of a page with a cancelled save's outcome.
// The user acts at fixed points: once the device has taken the page's
// request, never after a wait.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "save_fixture.h"
#include "support/bounded_call.h"
#include "support/scoped_env.h"
#include "support/trickles.h"

namespace tallow::app::testing {
namespace {

using namespace tallow::res;
using namespace tallow::ui;
using std::chrono::seconds;

class SlowDeviceTest : public SaveTest {
 protected:
  std::string Trickle(int bytesPerSecond) const {
    return std::string(Usb() ? "getdata" : "loadimg") + " trickle " +
           std::to_string(bytesPerSecond);
  }
};

// Box 2 holds twelve documents: its listing is about 3 KB.
constexpr const char* kManyStore = R"(<mfp name="Sim">
  <box id="1" name="Scans">
    <doc id="A1" name="Portrait" pages="1" color="1" width="100" height="200"/>
  </box>
  <box id="2" name="Many">
    <doc name="One"/><doc name="Two"/><doc name="Three"/><doc name="Four"/>
    <doc name="Five"/><doc name="Six"/><doc name="Seven"/><doc name="Eight"/>
    <doc name="Nine"/><doc name="Ten"/><doc name="Eleven"/><doc name="Twelve"/>
  </box>
</mfp>)";

// A preview page of 5 KB at 2 KB a second, twice 1 KiB per stall time but
// longer than the stall time of 1 s: the preview gives up with the failed
// download's message and turns Preview off, and shows no page. The window
// answers: with the device well again, Preview shows the page.
TEST_P(SlowDeviceTest, APreviewGivesUpOnceItHasTakenTheStallTime) {
  StartDevice(Usb());
  Run([&](TestMainDlg& d) {
    ASSERT_EQ(OpenBox(d, u"Scans"), 3);
    d.InputClick(IDC_MAIN_PREVIEW);
    TakeMessages();
    TakeLog();
    sim_->SetFaults({Trickle(2000)});
    {
      const test::ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", "1000");
      d.m_listDocuments->InputClick(kRowPortrait, false);
    }
    ASSERT_EQ(TakeMessages(), std::vector<WString>{u"Unable to download the file."});
    EXPECT_EQ(ui.MessageBoxes().back().caption, u"Communication");
    EXPECT_EQ(d.GetDlgItem(IDC_MAIN_PREVIEW)->GetCheck(), BST_UNCHECKED);
    EXPECT_TRUE(d.m_previewImage.IsNull());
    EXPECT_EQ(TakePagesAsked(), std::vector<int>{1});
    sim_->SetFaults({});
    d.InputClick(IDC_MAIN_PREVIEW);
    EXPECT_FALSE(d.m_previewImage.IsNull());
    EXPECT_TRUE(TakeMessages().empty());
  });
}

// A listing of 3 KB at 1.5 KB a second, above 1 KiB per stall time but
// longer than the stall time of 1 s: the box's list stays empty with the
// failed listing's message. Listed again with the device well, it shows
// the twelve documents.
TEST_P(SlowDeviceTest, AListingGivesUpOnceItHasTakenTheStallTime) {
  StartDevice(Usb(), {}, kManyStore);
  Run([&](TestMainDlg& d) {
    TakeMessages();
    sim_->SetFaults({"list-docs trickle 1500"});
    {
      const test::ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", "1000");
      EXPECT_EQ(OpenBox(d, u"Many"), 0);
    }
    EXPECT_EQ(TakeMessages(), std::vector<WString>{u"Unable to connect to the scanner."});
    sim_->SetFaults({});
    EXPECT_EQ(OpenBox(d, u"Scans"), 1);
    EXPECT_EQ(OpenBox(d, u"Many"), 12);
    EXPECT_TRUE(TakeMessages().empty());
  });
}

// A save's page that takes longer than the stall time but comes at about
// three times 1 KiB per stall time is not cut: the save completes.
TEST_P(SlowDeviceTest, ASavesSlowPageIsNotCutByItsTotalTime) {
  StartSaveDevice(false);
  AnswerFileDialogs({{"slow.pdf", 1}});
  RunSaving([&](TestMainDlg& d) {
    ASSERT_EQ(OpenBox(d, u"Scans"), 3);
    d.m_listDocuments->InputClick(kRowColour, false);
    ChooseRange(d, 1, 1);
    TakeMessages();
    sim_->SetFaults({Trickle(3000)});  // the page of 5 KB takes 1.7 s
    {
      const test::ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", "1000");
      d.InputClick(IDC_MAIN_SAVE);
    }
    sim_->SetFaults({});
    EXPECT_TRUE(progressCompletedSeen);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(Outputs(), std::vector<std::string>{"slow.pdf"});
  });
}

// A save whose first page comes at 50 bytes a second, above 1 KiB per
// stall time (30 s) but more than a minute long: Cancel, or Esc in the
// progress window, once the device has taken the page's request, ends the
// save in the middle of the page: no message, nothing saved, no page file,
// no deletion though the settings ask for one, and the same document still
// shown. Were the page waited for, the save would go on past the bound.
TEST_P(SlowDeviceTest, CancelEndsASaveInTheMiddleOfASlowPage) {
  struct Case {
    const char* name;
    bool simple;
    bool escape;
  };
  const Case cases[] = {
      {"Advanced, the Cancel button", false, false},
      {"Simple, Esc", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartSaveDevice(true);
    HoldFirstPageUntilProgressOpens();
    AnswerFileDialogs({{"slow.pdf", 1}});
    RunSaving([&](TestMainDlg& d) {
      ShowNewest(d, c.simple);
      TakeLog();
      TakeMessages();
      sim_->SetFaults({Trickle(50)});
      // The device has taken the page's request: over USB, the transfer is
      // in its blocks.
      const auto underWay = [&] { return test::PageUnderWay(*sim_, Usb()); };
      std::mutex lock;
      std::condition_variable changed;
      bool saveEnded = false;
      std::thread user([&] {
        if (test::WaitFor(underWay, seconds(30), std::chrono::milliseconds(5))) {
          SendToUi([&] {
            if (c.escape) {
              window->m_progressDlg.InputEscape();
            } else {
              window->m_progressDlg.InputClick(IDC_PROGRESS_CANCEL);
            }
          });
        } else {
          ADD_FAILURE() << "the page was never asked for";
        }
        std::unique_lock ended(lock);
        if (!changed.wait_for(ended, seconds(30), [&] { return saveEnded; })) {
          ADD_FAILURE() << "the save went on after Cancel";
          sim_->Terminate();  // the page ends, and the save with it
        }
      });
      d.InputClick(c.simple ? IDC_SIMPLE_SAVE : IDC_MAIN_SAVE);
      {
        const std::lock_guard ended(lock);
        saveEnded = true;
      }
      changed.notify_all();
      user.join();
      ui.onWorkerWait = nullptr;
      EXPECT_TRUE(TakeMessages().empty());
      EXPECT_FALSE(progressCompletedSeen);
      ExpectSaving(progressAtClose, 0, false);
      sim_->SetFaults({});
      const std::vector<std::string> log = TakeLog();
      EXPECT_EQ(PagesIn(log), std::vector<int>{1});
      EXPECT_EQ(CountIn(log, "DELETE"), 0);
      EXPECT_TRUE(SaveFolderFiles().empty());
      EXPECT_TRUE(Outputs().empty());
      ExpectStillShown(d, c.simple);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(BothChannels, SlowDeviceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "Usb" : "Network";
                         });

}  // namespace
}  // namespace tallow::app::testing
