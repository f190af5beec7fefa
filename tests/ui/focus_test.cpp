// The dialog manager's keyboard focus: the first tab stop after
// OnInitDialog (unless it answers FALSE), the walk with Tab and Shift+Tab
// over the shown, enabled tab stops, a hidden control giving the focus up,
// and the focus an owner gets back when its modal window ends.
#include <utility>
#include <vector>

#include "platform/ui/ui_thread.h"

#include "ui_fixture.h"

namespace tallow::ui::testing {
namespace {

constexpr int kLabel = 20;
constexpr int kFirstEdit = 21;
constexpr int kHiddenEdit = 22;
constexpr int kDisabledCheck = 23;
constexpr int kCheck = 24;
constexpr int kNoStopButton = 25;

constexpr DWORD kStop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr ControlTemplate kFocusControls[] = {
    {kLabel, ControlKind::kStatic, {5, 5, 40, 8}, WS_CHILD | WS_VISIBLE, u"Label"},
    {kFirstEdit, ControlKind::kEdit, {5, 15, 40, 12}, kStop | WS_BORDER, u""},
    {kHiddenEdit, ControlKind::kEdit, {5, 30, 40, 12}, WS_CHILD | WS_TABSTOP | WS_BORDER, u""},
    {kDisabledCheck, ControlKind::kCheckBox, {5, 45, 60, 10}, kStop | WS_DISABLED, u"Off"},
    {kCheck, ControlKind::kCheckBox, {5, 58, 60, 10}, kStop, u"On"},
    {kNoStopButton, ControlKind::kButton, {70, 5, 40, 14}, WS_CHILD | WS_VISIBLE, u"No stop"},
    {IDOK, ControlKind::kButton, {5, 72, 50, 14}, kStop | BS_DEFPUSHBUTTON, u"OK"},
    {IDCANCEL, ControlKind::kButton, {60, 72, 50, 14}, kStop, u"Cancel"},
};
constexpr DialogTemplate kFocusTemplate = {
    901, {0, 0, 120, 90}, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, u"Focus", u"MS Shell Dlg", 8,
    kFocusControls};

// Answers |init| from OnInitDialog, after giving the focus to |focusOnInit|
// (0: none); records the edits' focus notifications.
class FocusDlg : public CDialog {
 public:
  explicit FocusDlg(BOOL init = TRUE, int focusOnInit = 0)
      : CDialog(kFocusTemplate), init_(init), focusOnInit_(focusOnInit) {}
  std::vector<std::pair<int, int>> notes;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (focusOnInit_) GotoDlgCtrl(GetDlgItem(focusOnInit_));
    return init_;
  }
  void DeclareMessageMap(MessageMap& map) override {
    for (int id : {kFirstEdit, kHiddenEdit}) {
      for (int code : {EN_SETFOCUS, EN_KILLFOCUS}) {
        map.OnCommand(id, code, [this, id, code] { notes.emplace_back(id, code); });
      }
    }
  }

 private:
  BOOL init_;
  int focusOnInit_;
};

TEST_F(UiTest, OnInitDialogsResultDecidesTheFirstFocus) {
  const struct {
    const char* name;
    BOOL init;
    int setByDialog;
    int expected;
  } cases[] = {
      {"TRUE: the first shown, enabled tab stop", TRUE, 0, kFirstEdit},
      {"TRUE overrides what the dialog set", TRUE, kCheck, kFirstEdit},
      {"FALSE keeps what the dialog set", FALSE, kCheck, kCheck},
      {"FALSE without a focus set leaves none", FALSE, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int focus = -1;
    ui.OnDialog([&](CDialog& d) {
      focus = d.GetFocusId();
      d.EndDialog(IDCANCEL);
    });
    FocusDlg dialog(c.init, c.setByDialog);
    dialog.DoModal();
    EXPECT_EQ(focus, c.expected);
  }
  // A modeless window alike.
  FocusDlg modeless;
  ASSERT_TRUE(modeless.Create());
  EXPECT_EQ(modeless.GetFocusId(), kFirstEdit);
  modeless.DestroyWindow();
}

TEST_F(UiTest, TabWalksTheShownEnabledTabStopsRoundAndShiftTabBack) {
  std::vector<int> forward, backward;
  ui.OnDialog([&](CDialog& d) {
    for (int i = 0; i < 4; ++i) {
      d.InputKey(VK_TAB);
      forward.push_back(d.GetFocusId());
    }
    for (int i = 0; i < 4; ++i) {
      d.InputKey(VK_TAB, true);
      backward.push_back(d.GetFocusId());
    }
    EXPECT_FALSE(d.IsEnded());
    d.EndDialog(IDCANCEL);
  });
  FocusDlg dialog;
  dialog.DoModal();
  // The hidden edit, the disabled check box, the label and the button
  // without a tab stop are passed over.
  EXPECT_EQ(forward, (std::vector<int>{kCheck, IDOK, IDCANCEL, kFirstEdit}));
  EXPECT_EQ(backward, (std::vector<int>{IDCANCEL, IDOK, kCheck, kFirstEdit}));
  EXPECT_EQ(dialog.GetNextDlgTabItem(nullptr), nullptr);  // no window, no stop
}

TEST_F(UiTest, AHiddenFocusedControlGivesTheFocusToTheFirstTabStopOnceTheHandlerIsDone) {
  ui.OnDialog([](CDialog& d) {
    auto& dlg = static_cast<FocusDlg&>(d);
    d.GetDlgItem(kHiddenEdit)->ShowWindow(SW_SHOW);
    d.GotoDlgCtrl(d.GetDlgItem(kHiddenEdit));
    dlg.notes.clear();
    // One handler hides the focused control and the one before it: the
    // focus stays with the dialog until it is done.
    d.GetDlgItem(kHiddenEdit)->ShowWindow(SW_HIDE);
    d.GetDlgItem(kFirstEdit)->ShowWindow(SW_HIDE);
    EXPECT_EQ(d.GetFocusId(), 0);
    RunPending();
    EXPECT_EQ(d.GetFocusId(), kCheck);
    EXPECT_EQ(dlg.notes, (std::vector<std::pair<int, int>>{{kHiddenEdit, EN_KILLFOCUS}}));
    d.EndDialog(IDCANCEL);
  });
  FocusDlg dialog;
  dialog.DoModal();
}

TEST_F(UiTest, AnOwnerGetsItsFocusBackWhenItsModalWindowEnds) {
  const struct {
    const char* name;
    bool disableTheFocusMeanwhile;
    int expected;
  } cases[] = {
      {"the control that had it", false, kCheck},
      {"the first tab stop when that one cannot take it", true, kFirstEdit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int after = -1;
    ui.OnMessageBox([&](const MessageBoxRecord&) {
      if (c.disableTheFocusMeanwhile) GetMainWindow()->GetDlgItem(kCheck)->EnableWindow(false);
      return IDOK;
    });
    ui.OnDialog([&](CDialog& d) {
      SetMainWindow(&d);
      d.GotoDlgCtrl(d.GetDlgItem(kCheck));
      d.MessageBox(u"Done.", u"Save", MB_ICONINFORMATION);
      after = d.GetFocusId();
      SetMainWindow(nullptr);
      d.EndDialog(IDCANCEL);
    });
    FocusDlg dialog;
    dialog.DoModal();
    EXPECT_EQ(after, c.expected);
  }
}

}  // namespace
}  // namespace tallow::ui::testing
