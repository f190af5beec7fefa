// The fixture of the program tests, shared by their files. The built program
// is worked through its real windows as a user works it:
// the mouse and the keyboard on a private Xvfb, against the simulator's
// network service, its discovery answer and a simulated USB device. Each
// step waits for what the screen or the disk shows, with a time limit, and
// leaves a screenshot in <build>/screenshots/program-<n>-<step>.png.
//
// Native GTK controls are found by the dialog template's layout scaled to
// the window's real size; the list and the tree, drawn by wx, by the rows
// of ink they show.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "res/resource_ids.h"
#include "res/resources.h"
#include "support/process_memory.h"
#include "support/program_copy.h"
#include "support/scoped_mount.h"
#include "support/screen_layout.h"
#include "support/sim_process.h"
#include "support/sim_stores.h"
#include "support/window_manager.h"
#include "support/x_input.h"
#include "support/x_windows.h"
#include "support/xvfb_server.h"

namespace tallow::test {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kWait{30};

// One box with a colour and a black-and-white document, small pages so that
// the saves take little time; the black-and-white one is the newer.
constexpr const char* kStore = R"(<mfp name="Sim MFP">
  <box id="1" name="Scans">
    <doc id="C01" name="Colour" timestamp="2026/12/01 09:00:00" pages="2" color="1"
         width="850" height="1100" dpi="100"/>
    <doc id="B01" name="Mono" timestamp="2026/12/02 09:00:00" pages="2" color="0"
         width="850" height="1100" dpi="100"/>
  </box>
  <box id="2" name="Other"/>
  <box id="3" name="Locked" password="1234">
    <doc id="D01" name="Ledger" timestamp="2026/12/03 09:00:00" pages="1" color="0"
         width="850" height="1100" dpi="100"/>
  </box>
</mfp>)";

class UserFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The templates the program lays its windows out from.
    res::RegisterProgramResources();
    if (!xvfb_.ok()) {
      // The one case that is no failure: CTest counts code 77 as skipped.
      std::fprintf(stderr, "no Xvfb: skipped\n");
      std::exit(77);
    }
    x_ = std::make_unique<XWindows>(xvfb_.Display());
    input_ = std::make_unique<XInput>(xvfb_.Display());
    ASSERT_TRUE(x_->ok() && input_->ok());
    StartSimulator(kStore);
    // Simple Mode's folder, set before the first start as Basic Settings
    // would store it; the device is left for the selection dialog.
    std::filesystem::create_directories(copy_.File("simple"));
    copy_.Write("program/setting/tallowmere.ini",
                "[SettingInfo]\nboxIndex=1\nfolderPath=" + copy_.File("simple") + "\n");
  }

  // The simulator serving |store| over the network, its discovery answer and
  // the USB device "SIM-USB", in place of any before it.
  void StartSimulator(const char* store) {
    sim_.reset();
    SimOptions options;
    options.config = store;
    options.searchPort = FreeLoopbackUdpPort();
    options.usb = {"SIM-USB"};
    sim_ = std::make_unique<SimProcess>(options);
    searchPort_ = options.searchPort;
  }

  void Start(std::vector<std::pair<std::string, std::string>> environment = {}) {
    environment.insert(environment.begin(), {"TALLOWMERE_USB_REGISTRY", sim_->UsbRegistry()});
    program_ = std::make_unique<ProgramProcess>(copy_, xvfb_.Display(), environment);
  }

  // The simulator stored as the device, so that a start connects to it at
  // once without the selection dialog.
  // |settings| are further "SettingInfo" lines.
  void StoreTheSimulatedMfp(const std::string& settings = "") {
    copy_.Write("program/setting/tallowmere.ini",
                "[MFPInfo]\nmachineName=Sim MFP\nIPv4Address=127.0.0.1\nhttpPortNumber=" +
                    std::to_string(sim_->Port()) + "\nSearchPortNumber=" + std::to_string(searchPort_) +
                    "\nisNotShowDlg=1\n[SettingInfo]\nmachineName=Sim MFP\nboxIndex=1\n" + settings +
                    "folderPath=" + copy_.File("simple") + "\n");
  }

  // The Advanced view once its tree shows |rows| rows (the root and the
  // boxes), laid out in |l|.
  std::optional<XTopWindow> MainWindowWithBoxes(Layout& l, std::size_t rows = 3) {
    const auto main = WaitForTitle("Tallowmere");
    if (!main) return std::nullopt;
    const bool listed = WaitFor([&] {
      l = MainLayout(*main);
      return l.clientTop > 0 &&
             BandsIn(l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_BOX_TREE))).size() >= rows;
    });
    return listed ? main : std::nullopt;
  }

  // Waits until |condition| holds; false after |timeout|.
  static bool WaitFor(const std::function<bool()>& condition, seconds timeout = kWait) {
    return test::WaitFor(condition, timeout);
  }

  std::optional<XTopWindow> WaitForTitle(const std::string& title) {
    return x_->WaitForWindow(
        program_->Pid(), [&](const XTopWindow& w) { return w.title == title; }, kWait);
  }

  bool WindowTitled(const std::string& title) {
    for (const XTopWindow& w : x_->WindowsOf(program_->Pid())) {
      if (w.title == title) return true;
    }
    return false;
  }

  bool Gone(const std::string& title) {
    return WaitFor([&] { return !WindowTitled(title); });
  }

  Layout DialogLayout(const XTopWindow& w, int dialogId) {
    return test::DialogLayout(*input_, w.id, dialogId);
  }
  // Nothing laid out (clientTop 0) while the preview frame is not seen.
  Layout MainLayout(const XTopWindow& w) { return MainWindowLayout(*input_, w.id).value_or(Layout{}); }

  void Shot(const std::string& name) {
    const std::string folder = TALLOWMERE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(SaveScreenshot(xvfb_.Display(), folder + "/program-" + name + ".png")) << name;
  }

  // The rows of ink in |area|.
  std::vector<Band> BandsIn(const XRect& area) { return InkBands(*input_, area); }

  // Clicks the edit, and replaces its text with |text|.
  void TypeInto(const XRect& edit, const std::string& text) {
    input_->Click(CenterX(edit), CenterY(edit));
    input_->Key("ctrl+a");
    input_->Type(text);
  }

  // Step 1: the selection dialog, Search, the simulator's network row,
  // told not to show itself again; OK connects and lists the boxes.
  void SelectTheSimulatedMfp() {
    const auto dialog = WaitForTitle("Select MFP");
    ASSERT_TRUE(dialog) << program_->Stderr();
    const Layout l = DialogLayout(*dialog, res::IDD_SELECT_MFP);
    TypeInto(l.Place(TemplateRect(res::IDD_SELECT_MFP, res::IDC_SELECT_MFP_HTTP_PORT)), std::to_string(sim_->Port()));
    TypeInto(l.Place(TemplateRect(res::IDD_SELECT_MFP, res::IDC_SELECT_MFP_SEARCH_PORT)), std::to_string(searchPort_));
    const XRect notShow = l.Place(TemplateRect(res::IDD_SELECT_MFP, res::IDC_SELECT_MFP_NOT_SHOW));
    input_->Click(CenterX(notShow), CenterY(notShow));
    const XRect search = l.Place(TemplateRect(res::IDD_SELECT_MFP, res::IDC_SELECT_MFP_SEARCH));
    input_->Click(CenterX(search), CenterY(search));
    // The header, the USB device, the network answer.
    const XRect list = l.Place(TemplateRect(res::IDD_SELECT_MFP, res::IDC_SELECT_MFP_DEVICE_LIST));
    ASSERT_TRUE(WaitFor([&] { return BandsIn(list).size() >= 3; })) << "no devices listed";
    const Band network = BandsIn(list).back();
    input_->Click(list.x + list.width / 2, (network.top + network.bottom) / 2);
    Shot("1-select-mfp");
    const XRect ok = l.Place(TemplateRect(res::IDD_SELECT_MFP, res::IDC_SELECT_MFP_OK));
    input_->Click(CenterX(ok), CenterY(ok));
  }

  // The main window once its tree shows |boxes| rows (the root and the
  // boxes); a click on the first box lists its documents, until the list
  // shows |rows| rows (the header and the documents).
  void OpenTheFirstBox(Layout& l, std::size_t boxes, std::size_t rows) {
    ASSERT_TRUE(MainWindowWithBoxes(l, boxes)) << "no boxes listed: " << program_->Stderr();
    const Band box = BandsIn(l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_BOX_TREE)))[1];
    input_->Click(box.right - 3, (box.top + box.bottom) / 2);
    const XRect list = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_DOCUMENT_LIST));
    ASSERT_TRUE(WaitFor([&] { return BandsIn(list).size() >= rows; })) << "no documents listed";
  }

  // Step 2: the main window; a click on the first box lists its documents,
  // the chosen one is previewed in the frame.
  void OpenTheBoxAndPreview(Layout& l) {
    ASSERT_NO_FATAL_FAILURE(OpenTheFirstBox(l, 3, 3));
    // Kept on the device, so that Simple Mode finds them later.
    const XRect erase = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_DELETE_AFTER_SAVE));
    input_->Click(CenterX(erase), CenterY(erase));
    SelectDocument(l, 1);
    const XRect check = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_PREVIEW));
    input_->Click(CenterX(check), CenterY(check));
    const XRect frame = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_PREVIEW_FRAME));
    ASSERT_TRUE(WaitFor([&] { return PageInFrame(frame); })) << "no page in the preview frame";
    Shot("2-preview");
  }

  // The document list's row |row| (0: the newest), by a click.
  void SelectDocument(const Layout& l, std::size_t row) {
    const XRect list = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_DOCUMENT_LIST));
    const auto bands = BandsIn(list);
    ASSERT_GT(bands.size(), row + 1);
    input_->Click(list.x + list.width / 3, (bands[row + 1].top + bands[row + 1].bottom) / 2);
  }

  // The save's progress dialog until its OK is enabled (the save ended),
  // and its screenshot; where OK is.
  void WaitUntilSaved(const std::string& shot, XRect* ok) {
    const auto progress = WaitForTitle("Progress");
    ASSERT_TRUE(progress) << program_->Stderr();
    const Layout l = DialogLayout(*progress, res::IDD_PROGRESS);
    *ok = l.Place(TemplateRect(res::IDD_PROGRESS, res::IDC_PROGRESS_OK));
    // An enabled button's caption is drawn dark; a disabled one's grey.
    ASSERT_TRUE(WaitFor([&] {
      const auto screen = input_->Grab();
      return screen && !InkBands(*screen, *ok).empty();
    })) << "the save did not end";
    Shot(shot);
  }

  // The save's progress dialog until the save ended, its screenshot, then OK.
  void ConfirmTheSave(const std::string& shot) {
    XRect ok;
    ASSERT_NO_FATAL_FAILURE(WaitUntilSaved(shot, &ok));
    input_->Click(CenterX(ok), CenterY(ok));
    ASSERT_TRUE(Gone("Progress"));
  }

  // Step 3: Save, the file dialog given the full path, the progress dialog.
  void SaveAdvanced(const Layout& l, const std::string& path, const std::string& step) {
    ASSERT_NO_FATAL_FAILURE(ChooseSaveFile(l, path, step));
    ConfirmTheSave(step + "-saved");
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }

  // Save, and the file dialog given the full path: the save starts.
  void ChooseSaveFile(const Layout& l, const std::string& path, const std::string& step) {
    const XRect save = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_SAVE));
    input_->Click(CenterX(save), CenterY(save));
    const auto chooser = x_->WaitForWindow(
        program_->Pid(),
        [](const XTopWindow& w) { return w.title != "Tallowmere" && !w.title.empty(); }, kWait);
    ASSERT_TRUE(chooser) << "no file dialog";
    // The name field has the focus; GTK takes a full path there. Its
    // completion of a typed path may take the first Enter.
    input_->Key("ctrl+a");
    input_->Type(path);
    Shot(step + "-file-dialog");
    // Enter again only once the program has taken the last one in and the
    // chooser is still up: on a slow machine an Enter pressed while the
    // chooser closes would reach the progress window and press its Cancel.
    const auto up = [&] { return WindowTitled(chooser->title); };
    bool closed = false;
    for (int i = 0; i < 3 && !closed; ++i) {
      input_->Key("Return");
      closed = WaitFor([&] { return !up(); }, seconds(2)) ||
               (WaitUntilIdle(program_->Pid(), milliseconds(500), kWait) && !up());
    }
    ASSERT_TRUE(closed) << "the file dialog stayed";
  }

  // Step 3b: the protected box asks for its password; while the dialog is
  // open the main window takes no input, so a click on another box changes
  // nothing; the password typed lists the protected box's document alone.
  void OpenTheProtectedBoxWhileTheTreeIsDead(const Layout& l) {
    const XRect tree = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_BOX_TREE));
    const XRect list = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_MAIN_DOCUMENT_LIST));
    const auto boxes = BandsIn(tree);  // the root, Scans, Other, Locked
    ASSERT_GE(boxes.size(), 4u);
    input_->Click(boxes[3].right - 3, (boxes[3].top + boxes[3].bottom) / 2);
    const auto password = WaitForTitle("TWAIN Box Password");
    ASSERT_TRUE(password) << "no password dialog";
    Shot("3b-password");
    input_->Click(boxes[1].right - 3, (boxes[1].top + boxes[1].bottom) / 2);
    // Nothing may follow the click: no listing of Scans behind the dialog.
    // The list is looked at above the dialog, which may stand over it.
    XRect rows = list;
    if (const auto dialog = input_->Geometry(password->id); dialog && dialog->y > list.y) {
      rows.height = std::min(list.height, dialog->y - list.y);
    }
    EXPECT_FALSE(WaitFor([&] { return BandsIn(rows).size() > 1; }, seconds(2)))
        << "the tree took a click while the password dialog was open";
    EXPECT_TRUE(WindowTitled("TWAIN Box Password"));
    Shot("3b-password-clicked");
    const Layout p = DialogLayout(*password, res::IDD_PASSWORD);
    TypeInto(p.Place(TemplateRect(res::IDD_PASSWORD, res::IDC_PASSWORD_EDIT)), "1234");
    const XRect ok = p.Place(TemplateRect(res::IDD_PASSWORD, res::IDC_PASSWORD_OK));
    input_->Click(CenterX(ok), CenterY(ok));
    ASSERT_TRUE(Gone("TWAIN Box Password"));
    // The header and Locked's one document.
    EXPECT_TRUE(WaitFor([&] { return BandsIn(list).size() == 2; })) << "not Locked's document alone";
    Shot("3b-protected-box");
  }

  // The menu bar's titles, left to right: their ink's first and last column.
  std::vector<std::pair<int, int>> MenuTitles(const Layout& l) {
    std::vector<std::pair<int, int>> titles;
    const auto screen = input_->Grab();
    if (!screen) return titles;
    for (int x = l.window.x; x < l.window.x + l.window.width; ++x) {
      bool ink = false;
      for (int y = l.window.y; y < l.window.y + l.clientTop && !ink; ++y) {
        ink = screen->Luminance(x, y) < 100;
      }
      if (!ink) continue;
      if (titles.empty() || x - titles.back().second > 10) titles.push_back({x, x});
      titles.back().second = x;
    }
    return titles;
  }

  // Step 4: "Mode Change" > "Simple Mode" from the menu bar (the second
  // menu's title; the grayed "Advanced Mode" is passed over by the keys),
  // then Save: the newest document into the folder of the settings. Esc in
  // the open menu first closes the menu and leaves the program running.
  void SaveInSimpleMode(Layout& l) {
    const std::vector<std::pair<int, int>> titles = MenuTitles(l);
    ASSERT_GE(titles.size(), 2u);
    OpenModeMenu(l, titles);
    // The open menu reaches below the menu bar, over the window.
    const XRect under = {l.window.x + titles[1].first, l.window.y + l.clientTop + 2, 60, 30};
    const auto before = input_->Grab();
    ASSERT_TRUE(before);
    const auto shown = [&] {
      const auto now = input_->Grab();
      if (!now) return false;
      for (int y = under.y; y < under.y + under.height; ++y) {
        for (int x = under.x; x < under.x + under.width; ++x) {
          if (now->At(x, y) != before->At(x, y)) return true;
        }
      }
      return false;
    };
    WaitFor(shown, seconds(2));  // drawn at once, or already when grabbed
    Shot("4-mode-menu");
    input_->Key("Escape");
    EXPECT_FALSE(program_->WaitForExit(std::chrono::milliseconds(1500))) << "Esc in the menu ended the program";
    OpenModeMenu(l, titles);
    ASSERT_NO_FATAL_FAILURE(ChooseSimpleModeInTheOpenMenu(l));
    Shot("4-simple-mode");
    const XRect save = l.Place(TemplateRect(res::IDD_MAIN, res::IDC_SIMPLE_SAVE));
    input_->Click(CenterX(save), CenterY(save));
    ConfirmTheSave("4-simple-saved");
  }

  // "Simple Mode" chosen by the keys in the open "Mode Change" menu (the
  // grayed "Advanced Mode" is passed over), until the window has the Simple
  // view's narrower size, which |l| then holds.
  void ChooseSimpleModeInTheOpenMenu(Layout& l) {
    input_->Key("Down");
    input_->Key("Return");
    const auto main = WaitForTitle("Tallowmere");
    ASSERT_TRUE(main);
    const int advancedWidth = l.window.width;
    ASSERT_TRUE(WaitFor([&] {
      l.window = input_->Geometry(main->id).value_or(l.window);
      return l.window.width < advancedWidth;
    })) << "no Simple view";
  }

  static int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Whether the preview |frame| shows a page: dark pixels over a fiftieth
  // of it. False when the screen cannot be grabbed.
  bool PageInFrame(const XRect& frame) {
    const auto screen = input_->Grab();
    return screen && DarkPixels(*screen, frame) > frame.width * frame.height / 50;
  }

  // Opens "Mode Change", the second of the menu bar's |titles| (at least two).
  void OpenModeMenu(const Layout& l, const std::vector<std::pair<int, int>>& titles) {
    input_->Click((titles[1].first + titles[1].second) / 2, l.window.y + l.clientTop / 2);
  }

  XvfbServer xvfb_;
  ProgramCopy copy_;
  std::unique_ptr<XWindows> x_;
  std::unique_ptr<XInput> input_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<ProgramProcess> program_;
  int searchPort_ = 0;
};

}  // namespace tallow::test
