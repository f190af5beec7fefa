// The main window's keyboard under a window manager, played as a user
// without a mouse plays it (XTEST keys): where the focus is when the window
// opens and after a mode change, and the walk with Tab and Shift+Tab, Enter
// and Esc after each kind of modal window has ended, in both modes; the
// same inside the settings dialogs after their own message boxes. Which
// control has the keyboard is GTK's focus widget, read through the test
// driver; the user's hands run on a thread of their own while the UI thread
// sits in the main window's modal loop, as in the program.
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/progress_dlg.h"
#include "app/main_window/main_dlg.h"
#include "core/settings.h"
#include "platform/ui/ui_thread.h"
#include "res/resource_ids.h"
#include "support/bounded_call.h"
#include "tests/ui-wx/wx_main_window_fixture.h"
#include "tests/ui-wx/x_screen.h"

// After the project's headers: wx defines TRUE and FALSE as macros.
#include <wx/image.h>

namespace tallow::ui::testing {
namespace {

using namespace std::chrono_literals;
using app::CMainDlg;
using namespace res;

constexpr const char* kMainTitle = "Tallowmere";

// One box with one document; the save needs no more.
constexpr const char* kStore = R"(<mfp name="Sim">
  <box id="1" name="Scans">
    <doc id="C1" name="Portrait" timestamp="2026/12/09 08:46:40" pages="1" color="1"
         width="300" height="424"/>
  </box>
</mfp>)";

// The tab stops each view shows before a document is chosen (the page
// controls are disabled then), in the template's order.
const std::vector<int> kAdvancedWalk = {IDC_MAIN_BOX_TREE, IDC_MAIN_DOCUMENT_LIST, IDC_MAIN_PREVIEW,
                                        IDC_MAIN_RANGE_ALL, IDC_MAIN_RANGE_CURRENT,
                                        IDC_MAIN_RANGE_PAGES, IDC_MAIN_DELETE_AFTER_SAVE,
                                        IDC_MAIN_SAVE, IDC_MAIN_REFRESH, IDC_MAIN_EXIT};
const std::vector<int> kSimpleWalk = {IDC_SIMPLE_FOLDER, IDC_SIMPLE_SAVE, IDC_SIMPLE_EXIT};

// Nobody has the keyboard: GTK has no focus widget, or one of no control.
constexpr int kNoControl = -1;

// Until |condition| holds, or ten seconds passed.
bool Eventually(const std::function<bool()>& condition) { return test::WaitFor(condition, 10s, 30ms); }

class WxKeyboardTest : public WxMainWindowFixture {
 protected:
  void Open(int simpleMode) {
    SettingInfo settings;
    settings.SimpleMode = simpleMode;
    StartDevice(kStore, settings);
  }

  // Runs the main window modally; |hands| plays the user from a thread of
  // their own once it is on the screen. Answers how the window ended.
  int RunMain(CMainDlg& main, const std::function<void()>& hands) {
    std::thread user;
    wx_->OnDialogShown([&](CDialog& d) {
      if (&d != &main) {
        shown_ = &d;
        return;
      }
      SetMainWindow(&main);
      user = std::thread([&] {
        hands();
        // Ended by the keys, or ended here so that the test goes on.
        CallOnUi([&] {
          if (!main.IsEnded()) main.EndDialog(kNotEnded);
        });
        handsDone_ = true;
      });
    });
    const int result = main.DoModal();
    // A broken test's hands may still ask the windows: served until they end.
    while (!handsDone_) {
      if (!RunOneSent()) WaitForSent(20ms);
    }
    user.join();
    handsDone_ = false;
    SetMainWindow(nullptr);
    shown_ = nullptr;
    return result;
  }

  // The id of the control whose wx control holds GTK's focus in |d|'s
  // window, which must be the active one; kNoControl when none does. The
  // layer must hold the same control.
  static int Focused(CDialog& d) {
    return CallOnUi([&] {
      const auto view = wx_->ViewFocus(d);
      if (!view || !view->active || view->index < 0) return kNoControl;
      const int id = d.Controls()[static_cast<std::size_t>(view->index)]->GetDlgCtrlID();
      return id == d.GetFocusId() ? id : kNoControl;
    });
  }

  // Waits until |d|'s keyboard is on control |id|.
  static bool FocusComesTo(CDialog& d, int id) {
    return Eventually([&] { return Focused(d) == id; });
  }

  // From the focus on |walk|[at]: Tab goes round all of |walk| in its
  // order, Shift+Tab goes back a step; every stop shows its focus.
  static void ExpectWalk(CDialog& d, const std::vector<int>& walk, std::size_t at) {
    for (std::size_t step = 1; step <= walk.size(); ++step) {
      PressKey("Tab");
      const int expected = walk[(at + step) % walk.size()];
      ASSERT_TRUE(FocusComesTo(d, expected)) << "Tab " << step << " gave " << Focused(d)
                                             << ", not " << expected;
      ASSERT_TRUE(CallOnUi([&] { return wx_->ViewFocus(d)->visible; })) << "no focus shown";
    }
    PressKey("shift+Tab");
    ASSERT_TRUE(FocusComesTo(d, walk[(at + walk.size() - 1) % walk.size()])) << "Shift+Tab";
    PressKey("Tab");
    ASSERT_TRUE(FocusComesTo(d, walk[at]));
  }

  // The modal window titled |title| that |open| starts is on the screen;
  // |answer| are the keys that end it.
  static void ThroughModal(const std::string& title, const std::function<void()>& open,
                           const std::vector<std::string>& answer) {
    open();
    ASSERT_TRUE(Eventually([&] { return FocusedWindowTitle() == title; })) << title << " not up";
    std::this_thread::sleep_for(300ms);  // drawn and listening
    for (const std::string& key : answer) PressKey(key);
    ASSERT_TRUE(Eventually([&] { return FocusedWindowTitle() == kMainTitle; })) << title << " stayed";
  }

  // A grab of the window titled |title| on the screen, in <build>/screenshots/.
  static void Shoot(const std::string& title, const std::string& name) {
    const std::optional<ScreenWindow> w = FindScreenWindow(title);
    ASSERT_TRUE(w);
    const std::optional<ScreenPixels> pixels = GrabScreen(w->rect);
    ASSERT_TRUE(pixels);
    const bool saved =
        CallOnUi([&] { return ImageOf(*pixels).SaveFile(ShotPath(name).string(), wxBITMAP_TYPE_PNG); });
    EXPECT_TRUE(saved) << name;
  }

  // The last modal dialog other than the main window put on the screen.
  std::atomic<CDialog*> shown_{nullptr};
  std::atomic<bool> handsDone_{false};
};

// A modal window of the main window's, opened as the program opens it.
struct ModalCase {
  const char* name;
  std::string title;
  std::function<void(CMainDlg& main)> open;  // on the UI thread, from the queue
  std::vector<std::string> answer;
};

// After each kind of modal window, in both modes, the main window's keyboard
// is where it was: the control that had the focus has it again, Tab and
// Shift+Tab walk the shown tab stops with the focus shown, Enter presses
// the default button (Save, whose message box Esc ends) and Esc ends the
// window.
TEST_F(WxKeyboardTest, TheMainWindowKeepsItsKeyboardAfterEachModalWindow) {
  const ModalCase modals[] = {
      {"About", "About",
       [](CMainDlg& main) { main.PostMessageW(WM_SYSCOMMAND, ID_SYSTEM_ABOUT); }, {"Escape"}},
      {"a message box", "Communication", [](CMainDlg& main) { main.ReportCommError(0); },
       {"Escape"}},
      {"Basic Settings", "Basic Settings",
       [](CMainDlg& main) { main.InputMenuCommand(ID_SETTINGS_BASIC); }, {"Escape"}},
      {"the progress window of a save", "Progress",
       [](CMainDlg& main) {
         app::CProgressDlg progress(app::kProgressSave, &main);
         progress.UpdateSaveProgress(2, 1);  // "Saved successfully", OK enabled
         progress.DoModal();
       },
       {"Return"}},
  };
  for (const int simple : {0, 1}) {
    for (const ModalCase& modal : modals) {
      SCOPED_TRACE(std::string(simple ? "Simple Mode, " : "Advanced Mode, ") + modal.name);
      const std::string shot = std::string("keyboard-") + (simple ? "simple" : "advanced") + "-after-" +
                               modal.title + ".png";
      Open(simple);
      const std::vector<int>& walk = simple ? kSimpleWalk : kAdvancedWalk;
      CMainDlg main;
      const int result = RunMain(main, [&] {
        // The focus on the second stop before the modal window opens.
        ASSERT_TRUE(FocusComesTo(main, walk[0]));
        PressKey("Tab");
        ASSERT_TRUE(FocusComesTo(main, walk[1]));
        ASSERT_NO_FATAL_FAILURE(ThroughModal(
            modal.title, [&] { PostToUi([&] { modal.open(main); }); }, modal.answer));
        ASSERT_TRUE(FocusComesTo(main, walk[1])) << "the focus did not come back";
        std::this_thread::sleep_for(300ms);
        Shoot(kMainTitle, shot);
        ASSERT_NO_FATAL_FAILURE(ExpectWalk(main, walk, 1));
        if (!simple) {
          // Enter on the list presses Save; with no document, Save says so.
          ASSERT_NO_FATAL_FAILURE(ThroughModal("Save", [] { PressKey("Return"); }, {"Escape"}));
          ASSERT_TRUE(FocusComesTo(main, walk[1]));
        }
        PressKey("Escape");
        Eventually([&] { return CallOnUi([&] { return main.IsEnded(); }); });
      });
      EXPECT_EQ(result, IDCANCEL);
      TearDown();
    }
  }
}

// The window opens with the keyboard on its first tab stop (the tree, or
// Simple Mode's first shown one), and a mode change by the menu gives the
// view shown its first tab stop.
TEST_F(WxKeyboardTest, TheFirstTabStopHasTheKeyboardAtTheStartAndAfterAModeChange) {
  for (const int simple : {0, 1}) {
    SCOPED_TRACE(simple ? "Simple Mode" : "Advanced Mode");
    Open(simple);
    CMainDlg main;
    const int result = RunMain(main, [&] {
      ASSERT_TRUE(FocusComesTo(main, simple ? IDC_SIMPLE_FOLDER : IDC_MAIN_BOX_TREE));
      PostToUi([&] { main.InputMenuCommand(simple ? ID_MODE_ADVANCED : ID_MODE_SIMPLE); });
      ASSERT_TRUE(FocusComesTo(main, simple ? IDC_MAIN_BOX_TREE : IDC_SIMPLE_FOLDER));
      PostToUi([&] { main.InputMenuCommand(simple ? ID_MODE_SIMPLE : ID_MODE_ADVANCED); });
      ASSERT_TRUE(FocusComesTo(main, simple ? IDC_SIMPLE_FOLDER : IDC_MAIN_BOX_TREE));
      PressKey("Escape");
      Eventually([&] { return CallOnUi([&] { return main.IsEnded(); }); });
    });
    EXPECT_EQ(result, IDCANCEL);
    TearDown();
  }
}

struct DialogCase {
  const char* name;
  std::string title;
  int menuCommand;
  // Makes OK fail with a message box (on the UI thread).
  std::function<void(CDialog& dialog)> spoil;
};

// Inside the settings dialogs, after the message box of a failed OK, Tab
// and Shift+Tab walk the dialog's controls (never its panel) and Esc
// closes the dialog; the main window then has its keyboard back.
TEST_F(WxKeyboardTest, TheSettingsDialogsKeepTheirKeyboardAfterTheirMessageBoxes) {
  const DialogCase cases[] = {
      {"Select MFP, no address", "Select MFP", ID_SETTINGS_SELECT_MFP,
       [](CDialog& d) {
         wx_->Click(d, IndexOf(d, IDC_SELECT_MFP_USE_ADDRESS));  // the address, left empty
       }},
      {"Basic Settings, no such folder", "Basic Settings", ID_SETTINGS_BASIC,
       [](CDialog& d) { wx_->TypeInto(d, IndexOf(d, IDC_SETTING_FOLDER), "/no/such/folder"); }},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(0);
    CMainDlg main;
    const int result = RunMain(main, [&] {
      ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_BOX_TREE));
      PostToUi([&] { main.InputMenuCommand(c.menuCommand); });
      ASSERT_TRUE(Eventually([&] { return shown_ != nullptr && FocusedWindowTitle() == c.title; }));
      CDialog& d = *shown_;
      CallOnUi([&] { c.spoil(d); });
      // Enter presses OK (no button has the focus), which fails with a box.
      ASSERT_TRUE(Eventually([&] { return Focused(d) != kNoControl; }));
      const int before = Focused(d);
      const bool pushButton = CallOnUi([&] { return d.GetDlgItem(before)->Kind() == ControlKind::kButton; });
      if (pushButton) PressKey("Tab");
      PressKey("Return");
      ASSERT_TRUE(Eventually([&] { return !CallOnUi([&] { return d.IsWindowEnabled(); }); }))
          << "no message box";
      // Esc answers the box once it is up; before, the disabled dialog takes no keys.
      ASSERT_TRUE(Eventually([&] {
        PressKey("Escape");
        std::this_thread::sleep_for(300ms);
        return CallOnUi([&] { return d.IsWindowEnabled(); });
      }));
      ASSERT_TRUE(Eventually([&] { return Focused(d) != kNoControl; })) << "no focus after the box";
      // Round the dialog's tab stops, each a control of its own.
      const int start = Focused(d);
      std::set<int> seen;
      for (int step = 0; step < 40; ++step) {
        PressKey("Tab");
        ASSERT_TRUE(Eventually([&] {
          const int now = Focused(d);
          return now != kNoControl && (seen.empty() ? now != start : true);
        })) << "Tab left the controls";
        std::this_thread::sleep_for(100ms);
        const int now = Focused(d);
        ASSERT_NE(now, kNoControl);
        if (now == start) break;
        seen.insert(now);
      }
      EXPECT_EQ(Focused(d), start) << "Tab did not come round";
      EXPECT_GE(seen.size(), 3u);
      PressKey("shift+Tab");
      ASSERT_TRUE(Eventually([&] { const int now = Focused(d); return now != kNoControl && now != start; }));
      PressKey("Escape");
      ASSERT_TRUE(Eventually([&] { return FocusedWindowTitle() == kMainTitle; })) << "Esc kept the dialog";
      ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_BOX_TREE));
      PressKey("Tab");
      ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_DOCUMENT_LIST));
      PressKey("Escape");
      Eventually([&] { return CallOnUi([&] { return main.IsEnded(); }); });
    });
    EXPECT_EQ(result, IDCANCEL);
    TearDown();
  }
}

// Two documents in one box: the list's rows differ.
constexpr const char* kTwoDocuments = R"(<mfp name="Sim">
  <box id="1" name="Scans">
    <doc id="C1" name="Older" timestamp="2026/12/09 08:46:40" pages="1" color="1"
         width="300" height="424"/>
    <doc id="C2" name="Newer" timestamp="2026/12/10 08:46:40" pages="1" color="1"
         width="300" height="424"/>
  </box>
</mfp>)";

// A list just filled has no row with the focus: the first arrow key, Down
// or Up, selects its first row (the newest document) rather than the one
// after it, and the next Down the second.
TEST_F(WxKeyboardTest, TheFirstArrowKeyInAListJustFilledSelectsItsFirstRow) {
  for (const char* key : {"Down", "Up"}) {
    SCOPED_TRACE(key);
    StartDevice(kTwoDocuments, SettingInfo{});
    CMainDlg main;
    const auto selected = [&] {
      return CallOnUi([&] { return main.m_listDocuments->GetNextItem(-1, LVNI_SELECTED); });
    };
    const int result = RunMain(main, [&] {
      ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_BOX_TREE));
      // The box listed, as a click on it lists it.
      CallOnUi([&] {
        const HTREEITEM box = main.m_treeBoxes->GetChildItem(main.m_treeBoxes->GetRootItem());
        main.m_treeBoxes->SelectItem(box);
        main.SelectBox(box);
      });
      ASSERT_TRUE(Eventually([&] { return CallOnUi([&] { return main.m_listDocuments->GetItemCount(); }) == 2; }));
      PressKey("Tab");
      ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_DOCUMENT_LIST));
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(selected(), -1);
      PressKey(key);
      EXPECT_TRUE(Eventually([&] { return selected() == 0; })) << "selected: " << selected();
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(selected(), 0);
      PressKey("Down");
      EXPECT_TRUE(Eventually([&] { return selected() == 1; })) << "selected: " << selected();
      PressKey("Escape");
      Eventually([&] { return CallOnUi([&] { return main.IsEnded(); }); });
    });
    EXPECT_EQ(result, IDCANCEL);
    TearDown();
  }
}

// The window manager is told that no window of the program can be resized
// or maximised (no sizing border, no maximise box in the templates); the
// frames are on the screen in a screenshot.
TEST_F(WxKeyboardTest, TheWindowManagerOffersNoResizingOrMaximising) {
  Open(0);
  CMainDlg main;
  std::optional<WindowActions> mainActions, aboutActions;
  const int result = RunMain(main, [&] {
    ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_BOX_TREE));
    mainActions = AllowedActionsOf(kMainTitle);
    PostToUi([&] { main.PostMessageW(WM_SYSCOMMAND, ID_SYSTEM_ABOUT); });
    ASSERT_TRUE(Eventually([] { return FocusedWindowTitle() == "About"; }));
    std::this_thread::sleep_for(300ms);
    aboutActions = AllowedActionsOf("About");
    Shoot(kMainTitle, "frames-openbox-main.png");
    Shoot("About", "frames-openbox-about.png");
    PressKey("Escape");
    ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_BOX_TREE));
    PressKey("Tab");
    ASSERT_TRUE(FocusComesTo(main, IDC_MAIN_DOCUMENT_LIST));
    PressKey("Escape");
    Eventually([&] { return CallOnUi([&] { return main.IsEnded(); }); });
  });
  EXPECT_EQ(result, IDCANCEL);
  for (const auto& actions : {mainActions, aboutActions}) {
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->told);
    EXPECT_FALSE(actions->mayResize);
    EXPECT_FALSE(actions->mayMaximize);
    EXPECT_TRUE(actions->move);
    EXPECT_TRUE(actions->close);
    EXPECT_FALSE(actions->resize);
    EXPECT_FALSE(actions->maximize);
  }
}

}  // namespace
}  // namespace tallow::ui::testing
