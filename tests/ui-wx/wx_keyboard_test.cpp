// Exploration.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/ui/ui_thread.h"

#include "app/main_window/main_dlg.h"
#include "core/settings.h"
#include "res/resource_ids.h"
#include "tests/ui-wx/wx_main_window_fixture.h"
#include "tests/ui-wx/x_screen.h"

namespace tallow::ui::testing {
namespace {

using namespace std::chrono_literals;
using app::CMainDlg;

constexpr const char* kStore = R"(<mfp name="Sim">
  <box id="1" name="Scans">
    <doc id="C1" name="Portrait" timestamp="2026/12/09 08:46:40" pages="2" color="1"
         width="600" height="848"/>
  </box>
</mfp>)";

class WxKeyboardTest : public WxMainWindowFixture {
 protected:
  void Start(int simple) {
    SettingInfo s;
    s.SimpleMode = simple;
    StartDevice(kStore, s);
  }
  static std::string Describe(CDialog& d) {
  std::string out;
  CallOnUi([&] {
    const auto f = wx_->ViewFocus(d);
    if (!f) { out = "no window"; return; }
    const int id = f->index >= 0 ? d.Controls()[static_cast<std::size_t>(f->index)]->GetDlgCtrlID() : 0;
    char buf[200];
    std::snprintf(buf, sizeof buf, "id=%d widget=%d active=%d visible=%d layer=%d", id, f->widget,
                  f->active, f->visible, d.GetFocusId());
    out = buf;
  });
  return out;
}
  std::string Where(CDialog& d) {
    wx_->Pump(300ms);
    const auto f = wx_->ViewFocus(d);
    if (!f) return "no window";
    const int id = f->index >= 0 ? d.Controls()[static_cast<std::size_t>(f->index)]->GetDlgCtrlID() : 0;
    char buf[200];
    std::snprintf(buf, sizeof buf, "id=%d widget=%d active=%d visible=%d layer=%d", id, f->widget,
                  f->active, f->visible, d.GetFocusId());
    return buf;
  }
};

bool WaitTitle(const std::string& t, bool shown) {
  for (int i = 0; i < 100; ++i) {
    const bool is = FindScreenWindow(t).value_or(ScreenWindow{}).viewable;
    if (is == shown) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST_F(WxKeyboardTest, Explore) {
  for (int simple : {0, 1}) {
    Start(simple);
    CMainDlg main;
    std::thread hands;
    wx_->OnDialogShown([&](CDialog& d) {
      if (&d != &main) return;
      SetMainWindow(&main);
      hands = std::thread([&] {
        std::this_thread::sleep_for(500ms);
        std::printf("mode %d start: %s\n", simple, Describe(main).c_str());
        PressKey(simple ? "Tab" : "Return");
        std::this_thread::sleep_for(500ms);
        if (simple) PressKey("Return");
        std::printf("  box shown %d\n", WaitTitle(simple ? "Progress" : "Save", true));
        std::this_thread::sleep_for(1500ms);
        PressKey(simple ? "Return" : "Escape");
        std::printf("  box gone %d\n", WaitTitle(simple ? "Progress" : "Save", false));
        std::this_thread::sleep_for(500ms);
        std::printf("after box: %s\n", Describe(main).c_str());
        for (int i = 0; i < 3; ++i) {
          PressKey("Tab");
          std::this_thread::sleep_for(300ms);
          std::printf("  tab: %s\n", Describe(main).c_str());
        }
        PressKey("Escape");
      });
    });
    main.DoModal();
    hands.join();
    SetMainWindow(nullptr);
    TearDown();
  }
}

}  // namespace
}  // namespace tallow::ui::testing
