/*
 * A test driver for the wx back end: it reads what the wx windows made for each dialog show, and
 * it plays user input on them. Each call reaches the back end's Impl. FlushAll brings the windows
 * up to date with the layer, Find maps a CDialog to its Window, and a control is picked by its
 * template index in Window::slots. Reads come straight from the wx controls, or from GTK for the
 * focus. Actions set a control's state as GTK would, then send the matching wx event through
 * ProcessWindowEvent so that the handlers bound to the control run. DispatchFor and PaintNow run
 * the queues, so that deferred layout and painting happen before a check or a screenshot.
 */
#include "platform/ui/wx/testing/wx_driver.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/wx/wx_impl.h"
#include "platform/ui/wx/wx_widgets.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <functional>

namespace tallow::ui::testing {

namespace {

// The slot of the |index|th template entry of |dialog|, its window brought
// up to date with the layer; null when there is none.
const WxBackend::Impl::Slot* SlotOf(WxBackend::Impl& impl, const CDialog& dialog,
                                    std::size_t index) {
  // Flushing first makes the slot's window show the layer's latest state; without it a query could
  // read a control the layer has already changed.
  impl.FlushAll();
  const WxBackend::Impl::Window* w = impl.Find(&dialog);
  // An index past the slots gives null. For example, with 3 slots, index 3 gives null.
  return w && index < w->slots.size() ? &w->slots[index] : nullptr;
}

// Runs the layer's queue and the window system's events for about |time|.
void DispatchFor(WxBackend::Impl& impl, std::chrono::milliseconds time) {
  // ActiveLoop supplies a loop to dispatch in even before the first modal loop has started.
  const ActiveLoop active;
  const auto end = std::chrono::steady_clock::now() + time;
  // The do-while runs at least one round even for a zero |time|. Each round empties the layer's
  // queue, then wx's pending events, flushes, and waits up to 10 ms for window system events. It
  // ends with idle processing, where generic controls lay themselves out.
  do {
    while (RunOnePending()) {
    }
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    impl.FlushAll();
    active->DispatchTimeout(10);
    active->ProcessIdle();
  } while (std::chrono::steady_clock::now() < end);
}

// Room a list's header keeps on either side of a heading's text.
constexpr int kHeadingPadding = 6;

// Its wx control as a |T|, or null.
template <class T>
T* ControlAs(WxBackend::Impl& impl, const CDialog& dialog, std::size_t index) {
  const WxBackend::Impl::Slot* slot = SlotOf(impl, dialog, index);
  // dynamic_cast gives null when the slot's window is of another class, so a caller's "no such
  // control" also covers a control of the wrong kind.
  return slot ? dynamic_cast<T*>(slot->win) : nullptr;
}

}  // namespace

// Holds a reference to the back end's state, so the backend must outlive the driver.
WxDriver::WxDriver(WxBackend& backend) : impl_(ImplOf(backend)) {}

// Stored in the back end's state, where the modal loops pick it up.
void WxDriver::OnDialogShown(DialogHandler handler) { impl_.onShown = std::move(handler); }

void WxDriver::SetModalTimeout(std::chrono::milliseconds timeout) { impl_.modalTimeout = timeout; }

std::optional<BaseUnits> WxDriver::DialogBaseUnits(const CDialog& dialog) const {
  // Reads the units stored for the window, with no flush.
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  if (!w) return std::nullopt;
  return w->units;
}

std::optional<Rect> WxDriver::ClientRect(const CDialog& dialog) const {
  impl_.FlushAll();
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  if (!w) return std::nullopt;
  const wxSize size = w->client->GetSize();
  // The client panel's own size; the origin is always 0,0.
  return Rect{0, 0, size.x, size.y};
}

int WxDriver::MenuBarHeight(const CDialog& dialog) const {
  impl_.FlushAll();
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  // 0 when there is no window, when the window has no frame, or when the frame has no menu bar.
  if (!w || !w->frame || !w->frame->GetMenuBar()) return 0;
  return w->frame->GetMenuBar()->GetSize().y;
}

std::optional<Rect> WxDriver::ControlRect(const CDialog& dialog, std::size_t index) const {
  const WxBackend::Impl::Slot* slot = SlotOf(impl_, dialog, index);
  if (!slot) return std::nullopt;
  const wxRect r = slot->win->GetRect();
  return Rect{r.x, r.y, r.width, r.height};
}

std::optional<WxDriver::ControlView> WxDriver::ViewControl(const CDialog& dialog,
                                                             std::size_t index) const {
  impl_.FlushAll();
  WxBackend::Impl::Window* w = impl_.Find(&dialog);
  // The index is checked against the Window here rather than through SlotOf, because the icon case
  // below needs the Window itself.
  if (!w || index >= w->slots.size()) return std::nullopt;
  wxWindow* c = w->slots[index].win;
  ControlView view;
  view.shown = c->IsShown();
  view.enabled = c->IsEnabled();
  // Only one text source is used: an edit's contents, a static's label without mnemonics, or a
  // combo box's selection. Every other control falls back to its label.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(c)) {
    view.text = Utf8(edit->GetValue());
  } else if (auto* text = dynamic_cast<wxStaticText*>(c)) {
    view.text = Utf8(text->GetLabelText());
  } else if (auto* choice = dynamic_cast<wxChoice*>(c)) {
    view.text = Utf8(choice->GetStringSelection());
    for (const wxString& item : choice->GetStrings()) view.items.push_back(Utf8(item));
    view.selection = choice->GetSelection();
  } else {
    view.text = Utf8(c->GetLabel());
  }
  if (auto* check = dynamic_cast<wxCheckBox*>(c)) view.checked = check->GetValue();
  if (auto* radio = dynamic_cast<wxRadioButton*>(c)) view.checked = radio->GetValue();
  if (auto* gauge = dynamic_cast<wxGauge*>(c)) {
    view.value = gauge->GetValue();
    view.range = gauge->GetRange();
  }
  if (auto* icon = dynamic_cast<IconButton*>(c)) view.hasBitmap = icon->HasIcon();
  // For an icon static, the layer's Control decides: hasBitmap is true when it holds a nonzero
  // icon, whatever the wx window reports.
  if (w->slots[index].kind == ControlKind::kIcon) {
    Control* control = impl_.ControlAt(*w, index);
    view.hasBitmap = control && control->GetIcon() != 0;
  }
  return view;
}

std::optional<WxDriver::ListView> WxDriver::ViewList(const CDialog& dialog,
                                                       std::size_t index) const {
  auto* list = ControlAs<wxListCtrl>(impl_, dialog, index);
  if (!list) return std::nullopt;
  ListView view;
  for (int i = 0; i < list->GetColumnCount(); ++i) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(i, item);
    view.headings.push_back(Utf8(item.GetText()));
    view.widths.push_back(list->GetColumnWidth(i));
    // A heading's needed width is its text extent plus padding on both sides. For example, a 40 px
    // heading needs 40 + 2 * 6 = 52.
    view.headingWidths.push_back(list->GetTextExtent(item.GetText()).x + 2 * kHeadingPadding);
  }
  // At least one cell is read per row, so a list with no columns still reports each item's own
  // text in column 0.
  const int texts = std::max(list->GetColumnCount(), 1);
  for (long row = 0; row < list->GetItemCount(); ++row) {
    std::vector<std::string> cells;
    for (int col = 0; col < texts; ++col) cells.push_back(Utf8(list->GetItemText(row, col)));
    view.rows.push_back(std::move(cells));
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    // Reads only the image index of the row's item.
    list->GetItem(item);
    view.images.push_back(item.GetImage());
    if (list->GetItemState(row, wxLIST_STATE_SELECTED)) {
      view.selected.push_back(static_cast<int>(row));
    }
  }
  // imageCount stays 0 when the list has no small image list.
  if (const wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL)) {
    view.imageCount = images->GetImageCount();
  }
  return view;
}

std::optional<int> WxDriver::TextWidthNeeded(const CDialog& dialog, std::size_t index) const {
  const WxBackend::Impl::Slot* slot = SlotOf(impl_, dialog, index);
  if (!slot) return std::nullopt;
  wxWindow* c = slot->win;
  if (auto* button = dynamic_cast<wxButton*>(c)) {
    // A throwaway button with the same parent, label and font and wxBU_EXACTFIT gives the label's
    // width without the theme's least button width. It is destroyed right after measuring.
    auto* probe = new wxButton(c->GetParent(), wxID_ANY, button->GetLabel(), wxDefaultPosition,
                               wxDefaultSize, wxBU_EXACTFIT);
    probe->SetFont(button->GetFont());
    const int width = probe->GetBestSize().x;
    probe->Destroy();
    return width;
  }
  // For these controls the best size is the label plus its box or circle.
  if (dynamic_cast<wxCheckBox*>(c) || dynamic_cast<wxRadioButton*>(c) ||
      dynamic_cast<wxStaticBox*>(c)) {
    return c->GetBestSize().x;
  }
  if (auto* edit = dynamic_cast<wxTextCtrl*>(c)) {
    // GetSizeFromTextSize adds the control's borders and insets to the width of its text.
    return edit->GetSizeFromTextSize(edit->GetTextExtent(edit->GetValue()).x).x;
  }
  if (auto* choice = dynamic_cast<wxChoice*>(c)) {
    return choice->GetSizeFromTextSize(choice->GetTextExtent(choice->GetStringSelection()).x).x;
  }
  if (auto* text = dynamic_cast<wxStaticText*>(c)) {
    return text->GetTextExtent(text->GetLabelText()).x;
  }
  // Any other control, such as a list or a gauge, gives none.
  return std::nullopt;
}

std::optional<std::vector<WxDriver::TreeItemView>> WxDriver::ViewTree(const CDialog& dialog,
                                                                       std::size_t index) const {
  auto* tree = ControlAs<wxTreeCtrl>(impl_, dialog, index);
  if (!tree) return std::nullopt;
  std::vector<TreeItemView> items;
  // A recursive pre-order walk over every child, whatever its expansion. The root itself is never
  // listed, and its children get depth 0.
  std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& parent, int depth) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId id = tree->GetFirstChild(parent, cookie); id.IsOk();
         id = tree->GetNextChild(parent, cookie)) {
      items.push_back(TreeItemView{Utf8(tree->GetItemText(id)), depth, tree->IsExpanded(id),
                                   tree->IsSelected(id), tree->GetItemImage(id)});
      walk(id, depth + 1);
    }
  };
  walk(tree->GetRootItem(), 0);
  return items;
}

std::optional<Rect> WxDriver::TreeItemRect(const CDialog& dialog, std::size_t index,
                                            HTREEITEM item) const {
  impl_.FlushAll();
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  // Only a slot that holds tree state can map layer handles to wx items.
  if (!w || index >= w->slots.size() || !w->slots[index].tree) return std::nullopt;
  const auto& toWx = w->slots[index].tree->toWx;
  auto it = toWx.find(item);
  wxRect r;
  auto* tree = static_cast<wxTreeCtrl*>(w->slots[index].win);
  // An unknown handle, or a rectangle wx cannot give, yields none. textOnly=true asks for the
  // label's rectangle only.
  if (it == toWx.end() || !tree->GetBoundingRect(it->second, r, true)) return std::nullopt;
  return Rect{r.x, r.y, r.width, r.height};
}

std::optional<WxDriver::ScrollView> WxDriver::ViewTreeScroll(const CDialog& dialog,
                                                               std::size_t index) const {
  auto* tree = ControlAs<wxTreeCtrl>(impl_, dialog, index);
  if (!tree) return std::nullopt;
  int unit = 0;
  int unused = 0;
  tree->GetScrollPixelsPerUnit(&unit, &unused);
  int start = 0;
  tree->GetViewStart(&start, &unused);
  ScrollView view;
  // The view start is counted in scroll units. For example, start 3 with a 10 px unit gives 30 px.
  view.position = start * unit;
  view.page = tree->GetClientSize().x;
  view.range = tree->GetVirtualSize().x;
  return view;
}

bool WxDriver::ScrollTree(const CDialog& dialog, std::size_t index, int x) {
  auto* tree = ControlAs<wxTreeCtrl>(impl_, dialog, index);
  if (!tree) return false;
  int unit = 0;
  int unused = 0;
  tree->GetScrollPixelsPerUnit(&unit, &unused);
  // With no scroll unit the tree cannot scroll sideways; this also keeps the division below from
  // dividing by zero.
  if (unit <= 0) return false;
  int y = 0;
  tree->GetViewStart(&unused, &y);
  // Rounds up to whole units and keeps the vertical position. For example, x=25 with a 10 px unit
  // scrolls to unit 3, which is 30 px.
  tree->Scroll((x + unit - 1) / unit, y);
  return true;
}

std::vector<WxDriver::MenuItemView> WxDriver::ViewMenuBar(const CDialog& dialog) const {
  impl_.FlushAll();
  std::vector<MenuItemView> view;
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  wxMenuBar* bar = w && w->frame ? w->frame->GetMenuBar() : nullptr;
  if (!bar) return view;
  // Maps a wx id to the layer's command by looking in commands first, then sysCommands; 0 when
  // neither has it.
  const auto layerId = [w](int wxId) {
    if (auto it = w->commands.find(wxId); it != w->commands.end()) return it->second;
    if (auto it = w->sysCommands.find(wxId); it != w->sysCommands.end()) return it->second;
    return 0;
  };
  // Recursive walk. A separator gets only its flag. A submenu gets its children and keeps id 0.
  // Other items get their layer command id.
  std::function<void(const wxMenu*, std::vector<MenuItemView>&)> walk =
      [&](const wxMenu* menu, std::vector<MenuItemView>& out) {
        for (const wxMenuItem* mi : menu->GetMenuItems()) {
          MenuItemView item;
          item.separator = mi->IsSeparator();
          if (!item.separator) {
            item.text = Utf8(mi->GetItemLabel());
            item.enabled = mi->IsEnabled();
            item.checkable = mi->IsCheckable();
            item.checked = mi->IsCheckable() && mi->IsChecked();
          }
          if (mi->IsSubMenu()) {
            walk(mi->GetSubMenu(), item.items);
          } else if (!item.separator) {
            item.id = layerId(mi->GetId());
          }
          out.push_back(std::move(item));
        }
      };
  // Top-level menus carry a label and an enabled state but no id.
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
    MenuItemView top;
    top.text = Utf8(bar->GetMenuLabel(i));
    top.enabled = bar->IsEnabledTop(i);
    walk(bar->GetMenu(i), top.items);
    view.push_back(std::move(top));
  }
  return view;
}

bool WxDriver::Click(const CDialog& dialog, std::size_t index) {
  const WxBackend::Impl::Slot* slot = SlotOf(impl_, dialog, index);
  if (!slot) return false;
  wxWindow* c = slot->win;
  if (auto* check = dynamic_cast<wxCheckBox*>(c)) {
    // What GTK does on a click: toggle, then tell.
    check->SetValue(!check->GetValue());
    // The event is sent after the toggle, with its int holding the new state (1 checked, 0 not).
    wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
    event.SetEventObject(check);
    event.SetInt(check->GetValue() ? 1 : 0);
    check->ProcessWindowEvent(event);
    return true;
  }
  if (auto* radio = dynamic_cast<wxRadioButton*>(c)) {
    if (radio->GetValue()) return true;  // GTK says nothing for a button already on
    radio->SetValue(true);
    // Turning a radio on sends a single event for it; the button that goes off gets none.
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->ProcessWindowEvent(event);
    return true;
  }
  if (auto* button = dynamic_cast<wxButton*>(c)) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    return true;
  }
  if (auto* icon = dynamic_cast<IconButton*>(c)) {
    // IconButton does its own click through Click().
    icon->Click();
    return true;
  }
  // Any other control, including statics and lists, is not clickable here.
  return false;
}

bool WxDriver::TypeInto(const CDialog& dialog, std::size_t index, const std::string& utf8) {
  auto* edit = ControlAs<wxTextCtrl>(impl_, dialog, index);
  if (!edit) return false;
  edit->SetValue(wxString::FromUTF8(utf8.c_str()));  // raises wxEVT_TEXT, as typing does
  return true;
}

namespace {
// One synthetic mouse event at |at| in |target|'s client pixels. Button-down flags are set only
// for the down types, so an up event reports no button held.
void SendMouse(wxWindow* target, wxEventType type, const wxPoint& at) {
  wxMouseEvent event(type);
  event.SetEventObject(target);
  event.SetPosition(at);
  event.SetLeftDown(type == wxEVT_LEFT_DOWN);
  event.SetRightDown(type == wxEVT_RIGHT_DOWN);
  target->ProcessWindowEvent(event);
}
}  // namespace

bool WxDriver::ClickListRow(const CDialog& dialog, std::size_t index, int row, bool right) {
  auto* list = ControlAs<wxListCtrl>(impl_, dialog, index);
  if (!list) return false;
  // ControlAs has just found the slot, so SlotOf is non-null here. |input| is the rows' window
  // under the header.
  wxWindow* rows = SlotOf(impl_, dialog, index)->input;
  // Row -1 aims at the middle of the rows' window, 2 px above its bottom, which lies below the
  // last row when the rows do not fill the window.
  wxPoint at(rows->GetClientSize().x / 2, rows->GetClientSize().y - 2);
  if (row >= 0) {
    wxRect r;
    // A row past the end, or one wx gives no rectangle for, fails. For example, row rect
    // (0,40,300,20), rows width 200 and rows at (0,24) give the point (100, 26).
    if (row >= list->GetItemCount() || !list->GetItemRect(row, r)) return false;
    // The rectangle is the list's; the rows' window lies under the header.
    at = wxPoint(r.x + std::min(r.width, rows->GetClientSize().x) / 2, r.y + r.height / 2) -
         rows->GetPosition();
  }
  // A press and a release at the same point, as a click gives.
  SendMouse(rows, right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN, at);
  SendMouse(rows, right ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP, at);
  return true;
}

bool WxDriver::ClickTreeItem(const CDialog& dialog, std::size_t index, HTREEITEM item) {
  // TreeItemRect checks the index and flushes, so slots[index] is in range whenever it gives a
  // rectangle.
  const std::optional<Rect> r = TreeItemRect(dialog, index, item);
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  if (!r || !w) return false;
  wxWindow* tree = w->slots[index].win;
  const wxPoint at(r->x + r->cx / 2, r->y + r->cy / 2);
  SendMouse(tree, wxEVT_LEFT_DOWN, at);
  SendMouse(tree, wxEVT_LEFT_UP, at);
  return true;
}

bool WxDriver::Choose(const CDialog& dialog, std::size_t index, int row) {
  auto* choice = ControlAs<wxChoice>(impl_, dialog, index);
  // A row outside 0..count-1 fails without changing the selection.
  if (!choice || row < 0 || row >= static_cast<int>(choice->GetCount())) return false;
  choice->SetSelection(row);  // what GTK does, then tells
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetEventObject(choice);
  event.SetInt(row);
  // The event carries the new row and its text, as a real choice does.
  event.SetString(choice->GetString(row));
  choice->ProcessWindowEvent(event);
  return true;
}

bool WxDriver::Spin(const CDialog& dialog, std::size_t index, int delta) {
  auto* spin = ControlAs<UpDownWindow>(impl_, dialog, index);
  // Only the sign counts: delta 5 presses the up arrow once, and 0 fails.
  if (!spin || delta == 0) return false;
  spin->Press(delta > 0 ? 1 : -1);
  return true;
}

bool WxDriver::ChooseMenuItem(const CDialog& dialog, int id) {
  impl_.FlushAll();
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  wxMenuBar* bar = w && w->frame ? w->frame->GetMenuBar() : nullptr;
  if (!bar) return false;
  int wxId = wxID_NONE;
  // Both maps are searched, and the last match wins, so an id found in sysCommands takes
  // precedence over one in commands.
  for (const auto* ids : {&w->commands, &w->sysCommands}) {
    for (const auto& [key, value] : *ids) {
      if (value == id) wxId = key;
    }
  }
  wxMenuItem* item = wxId == wxID_NONE ? nullptr : bar->FindItem(wxId);
  if (!item || !item->IsEnabled()) return false;  // GTK offers no grayed item
  // A checkable item is toggled before the event, whose int then holds its new state.
  if (item->IsCheckable()) item->Check(!item->IsChecked());
  wxCommandEvent event(wxEVT_MENU, wxId);
  // Menu events go to the frame, where the back end handles its menu bar.
  event.SetEventObject(w->frame);
  event.SetInt(item->IsCheckable() && item->IsChecked() ? 1 : 0);
  w->frame->ProcessWindowEvent(event);
  return true;
}

bool WxDriver::MenuOpen(const CDialog& dialog) const {
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  // openMenus counts the bar's menus that are open now, submenus included.
  return w && w->openMenus > 0;
}

std::optional<WxDriver::FocusView> WxDriver::ViewFocus(const CDialog& dialog) const {
  impl_.FlushAll();
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  if (!w) return std::nullopt;
  // GTK is asked directly, since it alone knows its focus widget and whether it draws the focus.
  GtkWindow* gtk = GTK_WINDOW(w->top->GetHandle());
  FocusView view;
  view.active = w->top->IsActive();
  view.visible = gtk_window_get_focus_visible(gtk);
  GtkWidget* focus = gtk_window_get_focus(gtk);
  // No focus widget leaves index at -1.
  if (!focus) return view;
  for (std::size_t i = 0; i < w->slots.size(); ++i) {
    GtkWidget* control = w->slots[i].win ? w->slots[i].win->GetHandle() : nullptr;
    // Takes the first slot whose widget is the focus widget or one of its ancestors, so a focus
    // inside a compound control counts for that control.
    if (control && (focus == control || gtk_widget_is_ancestor(focus, control))) {
      view.index = static_cast<int>(i);
      break;
    }
  }
  return view;
}

std::string WxDriver::FontFace(const CDialog& dialog) const {
  const WxBackend::Impl::Window* w = impl_.Find(&dialog);
  // Empty when the dialog has no window.
  return w ? std::string(w->face) : std::string();
}

std::optional<Size> WxDriver::MeasureText(const CDialog& dialog, std::size_t index,
                                          const std::string& utf8) const {
  impl_.FlushAll();
  const WxBackend::Impl::Slot* slot = SlotOf(impl_, dialog, index);
  if (!slot) return std::nullopt;
  // The extent in the control's own font, as wx measures it.
  const wxSize size = slot->win->GetTextExtent(wxString::FromUTF8(utf8.data(), utf8.size()));
  return Size{size.x, size.y};
}

std::optional<Size> WxDriver::BestSize(const CDialog& dialog, std::size_t index) const {
  impl_.FlushAll();
  const WxBackend::Impl::Slot* slot = SlotOf(impl_, dialog, index);
  if (!slot) return std::nullopt;
  // The size the wx control asks for, after the flush.
  const wxSize size = slot->win->GetBestSize();
  return Size{size.x, size.y};
}

bool WxDriver::SaveScreenshot(const CDialog& dialog, const std::string& path) {
  // Generic controls lay themselves out when idle, then paint.
  DispatchFor(impl_, std::chrono::milliseconds(150));
  // The window is looked up after pumping, since events may have closed it.
  WxBackend::Impl::Window* w = impl_.Find(&dialog);
  if (!w || !w->top->IsShownOnScreen()) return false;
  w->top->Update();
  const wxSize size = w->client->GetClientSize();
  // An empty client area gives no picture.
  if (size.x <= 0 || size.y <= 0) return false;
  int bar = 0;
  if (w->frame && w->frame->GetMenuBar()) bar = std::max(0, w->frame->GetMenuBar()->GetSize().y);
  // A 24-bit bitmap with the bar on top of the client area. For example, a 300x200 client and a 28
  // px bar give 300x228.
  wxBitmap bitmap(size.x, size.y + bar, 24);
  {
    wxMemoryDC memory(bitmap);
    if (bar > 0) {
      // The bar lies outside the client area; the screen shows it, and the
      // window is on top there.
      wxScreenDC screen;
      // The bar is taken from the screen, just above the client area's top left corner.
      const wxPoint at = w->client->GetScreenPosition() - wxPoint(0, bar);
      if (!memory.Blit(0, 0, size.x, bar, &screen, at.x, at.y)) return false;
    }
    // From the window itself, not the screen: a window closed a moment ago
    // may still show there.
    wxClientDC window(w->client);
    // The client area goes below the bar, at y=|bar|.
    if (!memory.Blit(0, bar, size.x, size.y, &window, 0, 0)) return false;
    // The bitmap is released from the memory DC before it is converted.
    memory.SelectObject(wxNullBitmap);
  }
  // The bitmap is saved as a PNG; the result of the save is the result of the call.
  return bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
}

// The same loop that SaveScreenshot runs before it captures.
void WxDriver::Pump(std::chrono::milliseconds time) { DispatchFor(impl_, time); }

bool WxDriver::PaintNow(const CDialog& dialog) {
  // Empties the layer's queue without waiting for window system events. Update then paints only
  // what is already due.
  while (RunOnePending()) {
  }
  impl_.FlushAll();
  WxBackend::Impl::Window* w = impl_.Find(&dialog);
  if (!w || !w->top->IsShownOnScreen()) return false;
  w->top->Update();
  return true;
}

unsigned WxDriver::PaintCount(const CDialog& dialog, std::size_t index) const {
  const WxBackend::Impl::Slot* slot = SlotOf(impl_, dialog, index);
  // A missing slot counts as 0 paints.
  return slot ? slot->paints : 0;
}

}  // namespace tallow::ui::testing
