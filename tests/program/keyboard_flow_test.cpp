// The built program worked with the keyboard alone under a window manager,
// as on a desktop: after a modal window has closed, Tab still walks the
// main window and Esc ends the program, in both modes.
#include "user_flow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tallow::test {
namespace {

// Tab, then Esc: the program ends as Exit ends it.
void TabThenEscEnds(XInput& input, ProgramProcess& program, const std::string& when) {
  input.Key("Tab");
  input.Key("Escape");
  EXPECT_EQ(program.WaitForExit(kWait), 0) << "Tab then Esc " << when << ": " << program.Stderr();
}

// Advanced Mode: Enter presses Save, which has no document to save and says
// so; Esc closes the message box.
TEST_F(UserFlowTest, AdvancedModeTabThenEscAfterAMessageBox) {
  WindowManager wm(xvfb_.Display());
  if (!wm.ok()) GTEST_SKIP() << "no window manager (openbox)";
  StoreTheSimulatedMfp();
  Start();
  Layout l;
  ASSERT_TRUE(MainWindowWithBoxes(l)) << program_->Stderr();
  input_->Key("Return");
  ASSERT_TRUE(WaitForTitle("Save")) << "no message box";
  Shot("21-no-document");
  input_->Key("Escape");
  ASSERT_TRUE(Gone("Save"));
  input_->Key("Tab");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Shot("21-focus-after-message-box");
  input_->Key("Escape");
  EXPECT_EQ(program_->WaitForExit(kWait), 0) << "Tab then Esc after the message box: " << program_->Stderr();
}

// Simple Mode: Enter saves, Enter closes "Saved successfully"; then Tab,
// Tab and Esc.
TEST_F(UserFlowTest, SimpleModeTabThenEscAfterASave) {
  WindowManager wm(xvfb_.Display());
  if (!wm.ok()) GTEST_SKIP() << "no window manager (openbox)";
  StoreTheSimulatedMfp("SimpleMode=1\n");
  Start();
  ASSERT_TRUE(WaitForTitle("Tallowmere")) << program_->Stderr();
  ASSERT_TRUE(Gone("Progress"));  // "Now Preparing Simple Mode"
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  input_->Key("Return");
  XRect ok;
  ASSERT_NO_FATAL_FAILURE(WaitUntilSaved("22-saved", &ok));
  input_->Key("Return");
  ASSERT_TRUE(Gone("Progress")) << "Enter did not close the progress window";
  input_->Key("Tab");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Shot("22-focus-after-save");
  TabThenEscEnds(*input_, *program_, "after the save");
}

// A second start finds the first instance running: its box, shown before
// any window of its own, takes the keyboard at once, so that the Enter
// meant for it answers it and never reaches the first instance's window,
// where Enter would save.
TEST_F(UserFlowTest, EnterAnswersTheAlreadyRunningBoxOfASecondStart) {
  WindowManager wm(xvfb_.Display());
  if (!wm.ok()) GTEST_SKIP() << "no window manager (openbox)";
  StoreTheSimulatedMfp("SimpleMode=1\n");
  Start();
  const auto main = WaitForTitle("Tallowmere");
  ASSERT_TRUE(main) << program_->Stderr();
  ASSERT_TRUE(Gone("Progress"));  // "Now Preparing Simple Mode"
  // The user works in the first instance's window, then starts it again.
  ASSERT_TRUE(WaitFor([&] { return x_->HasFocus(*main); })) << "the main window has no keyboard";
  const auto at = input_->Geometry(main->id);
  ASSERT_TRUE(at);
  input_->Click(at->x + 4, at->y + at->height - 4);
  ProgramProcess second(copy_, xvfb_.Display(), {{"TALLOWMERE_USB_REGISTRY", sim_->UsbRegistry()}});
  // Still typing in the first window (Tab walks it) until the box shows.
  std::optional<XTopWindow> shown;
  ASSERT_TRUE(WaitFor([&] {
    shown = x_->WaitForWindow(second.Pid(), [](const XTopWindow&) { return true; }, seconds(0));
    if (!shown) input_->Key("Tab");
    return shown.has_value();
  })) << "no box: " << second.Stderr();
  const auto& box = shown;
  EXPECT_TRUE(WaitFor([&] { return x_->HasFocus(*box); }, seconds(10))) << "the box has no keyboard";
  Shot("23-already-running");
  input_->Key("Return");
  EXPECT_TRUE(second.WaitForExit(kWait).has_value()) << "Enter did not answer the box";
  // The first instance heard nothing: no save, no progress window.
  EXPECT_FALSE(WaitFor([&] { return WindowTitled("Progress"); }, seconds(2))) << "the first instance saved";
  EXPECT_TRUE(std::filesystem::is_empty(copy_.File("simple")));
  EXPECT_FALSE(program_->WaitForExit(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace tallow::test
