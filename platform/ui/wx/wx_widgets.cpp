/*
 * Custom-drawn widgets: a canvas that hands its painting to an optional callback, an up-down
 * spinner drawn as two themed push buttons with arrows, and a button that shows a bitmap. Each
 * paints through wxRendererNative and draws its own focus ring with DrawFocusRing, refreshing on
 * focus changes so the ring appears and goes. A press captures the mouse and marks a pressed state
 * that painting shows. Release drops the capture and the pressed state, and the destructors drop
 * any capture still held.
 */
#include "platform/ui/wx/wx_widgets.h"

#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

namespace tallow::ui {

void DrawFocusRing(wxWindow* win, wxDC& dc, const wxRect& around) {
  // The theme's ring, and a dotted line of the text's colour under it: a
  // theme may draw its ring too faintly to be told at these sizes.
  wxRendererNative::Get().DrawFocusRect(win, dc, around);
  // The transparent brush keeps DrawRectangle from filling over what lies inside; only the dotted
  // outline is added.
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 1, wxPENSTYLE_DOT));
  dc.DrawRectangle(around);
}

void DrawFocusRing(wxWindow* win, wxDC& dc) {
  const wxSize s = win->GetClientSize();
  // The ring sits 2 pixels inside each edge; max(0, ...) keeps a small client from giving a
  // negative size, so a 3x20 client gives a 0x16 rect at (2,2).
  DrawFocusRing(win, dc, wxRect(2, 2, std::max(0, s.x - 4), std::max(0, s.y - 4)));
}

Canvas::Canvas(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  SetThemeEnabled(true);  // GTK paints the window's own background under ours
  // GTK made the window focusable before AcceptsFocus could say otherwise.
  SetCanFocus(false);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    // With no callback set, only the themed background shows.
    if (paint) paint(dc);
  });
}

// ---- up-down ---------------------------------------------------------------------

UpDownWindow::UpDownWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      repeat_(this) {
  SetThemeEnabled(true);  // GTK paints the window's own background under ours
  Bind(wxEVT_PAINT, &UpDownWindow::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &UpDownWindow::OnDown, this);
  Bind(wxEVT_LEFT_DCLICK, &UpDownWindow::OnDown, this);
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { Release(); });
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Release(); });
  const auto ring = [this](wxFocusEvent& e) {
    Refresh();
    e.Skip();
  };
  Bind(wxEVT_SET_FOCUS, ring);
  Bind(wxEVT_KILL_FOCUS, ring);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // The timer can fire after the button went up or the window was disabled; then repeating stops
    // and the pressed look is cleared.
    if (pressed_ == 0 || !IsEnabled()) return Release();
    // Restarted as a one-shot on each tick, so after OnDown's 400 ms wait, Step repeats every 50
    // ms until Release stops the timer.
    repeat_.Start(50, wxTIMER_ONE_SHOT);
    Step(pressed_);
  });
}

UpDownWindow::~UpDownWindow() {
  repeat_.Stop();
  if (HasCapture()) ReleaseMouse();
}

// Shows the half pressed only while Step runs; no timer or capture is involved.
void UpDownWindow::Press(int delta) {
  pressed_ = delta;
  Refresh();
  Step(delta);
  pressed_ = 0;
  Refresh();
}

void UpDownWindow::OnDown(wxMouseEvent& e) {
  if (!IsEnabled()) return;
  // The upper half gives +1 and the lower -1: on a 20-pixel-high client, y=9 steps up and y=10
  // steps down.
  pressed_ = e.GetY() < GetClientSize().y / 2 ? 1 : -1;
  // Capture sends the button-up that ends the repeat here even when the pointer has left the
  // window.
  if (!HasCapture()) CaptureMouse();
  Refresh();
  repeat_.Start(400, wxTIMER_ONE_SHOT);  // held down, it repeats
  Step(pressed_);
}

void UpDownWindow::Release() {
  repeat_.Stop();
  if (HasCapture()) ReleaseMouse();
  if (pressed_ != 0) {
    pressed_ = 0;
    Refresh();
  }
}

void UpDownWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize s = GetClientSize();
  const int half = s.y / 2;
  // The lower half takes the odd pixel: a height of 21 gives halves of 10 and 11.
  const wxRect halves[2] = {wxRect(0, 0, s.x, half), wxRect(0, half, s.x, s.y - half)};
  const wxColour ink =
      wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
  for (int i = 0; i < 2; ++i) {
    const wxRect& r = halves[i];
    int flags = IsEnabled() ? 0 : static_cast<int>(wxCONTROL_DISABLED);
    if (pressed_ == (i == 0 ? 1 : -1)) flags |= wxCONTROL_PRESSED;
    wxRendererNative::Get().DrawPushButton(this, dc, r, flags);
    // The smaller of width-4 and twice height-4, rounded down to even, at least 2: a 16x10 half
    // gives min(12, 12) = 12, so w=12 and h=6.
    const int w = std::max(2, std::min(r.width - 4, 2 * (r.height - 4)) / 2 * 2);
    const int h = w / 2;
    const int cx = r.x + r.width / 2;
    const int cy = r.y + r.height / 2;
    wxPoint tri[3];
    if (i == 0) {
      // Base at cy+h/2 and tip at cy-h/2, one pixel higher when h is odd, so the arrow is h tall:
      // with h=6 and cy=5, base y is 8 and tip y is 2.
      tri[0] = wxPoint(cx - w / 2, cy + h / 2);
      tri[1] = wxPoint(cx + w / 2, cy + h / 2);
      tri[2] = wxPoint(cx, cy - h / 2 - (h & 1));
    } else {
      tri[0] = wxPoint(cx - w / 2, cy - h / 2);
      tri[1] = wxPoint(cx + w / 2, cy - h / 2);
      tri[2] = wxPoint(cx, cy + h / 2 + (h & 1));
    }
    dc.SetPen(wxPen(ink));
    dc.SetBrush(wxBrush(ink));
    dc.DrawPolygon(3, tri);
  }
  if (HasFocus()) DrawFocusRing(this, dc);
}

// ---- icon button -----------------------------------------------------------------

IconButton::IconButton(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
  SetThemeEnabled(true);  // GTK paints the window's own background under ours
  Bind(wxEVT_PAINT, &IconButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &IconButton::OnDown, this);
  Bind(wxEVT_LEFT_DCLICK, &IconButton::OnDown, this);
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (!pressed_) return;
    const bool inside = wxRect(GetClientSize()).Contains(e.GetPosition());
    if (inside != inside_) {
      inside_ = inside;
      Refresh();
    }
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    // Read before Release clears pressed_: only a press that began here and ends inside clicks, so
    // dragging out and releasing cancels.
    const bool click = pressed_ && inside_;
    Release();
    if (click) Click();
  });
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Release(); });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Space clicks at once without showing the pressed look; other keys go on to default handling.
    if (e.GetKeyCode() == WXK_SPACE) return Click();
    e.Skip();
  });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    Refresh();
    e.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    Refresh();
    e.Skip();
  });
}

IconButton::~IconButton() {
  if (HasCapture()) ReleaseMouse();
}

void IconButton::SetIcon(const wxBitmap& bitmap) {
  bitmap_ = bitmap;
  Refresh();
}

void IconButton::OnDown(wxMouseEvent&) {
  if (!IsEnabled()) return;
  // Taking the focus on press puts the ring drawn in OnPaint on this button.
  SetFocus();
  pressed_ = inside_ = true;
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void IconButton::Release() {
  if (HasCapture()) ReleaseMouse();
  pressed_ = false;
  Refresh();
}

void IconButton::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxRect r(GetClientSize());
  int flags = 0;
  if (!IsEnabled()) flags |= wxCONTROL_DISABLED;
  if (pressed_ && inside_) flags |= wxCONTROL_PRESSED;
  if (HasFocus()) flags |= wxCONTROL_FOCUSED;
  wxRendererNative::Get().DrawPushButton(this, dc, r, flags);
  if (bitmap_.IsOk()) {
    // A disabled button draws a greyed copy made anew on each paint.
    const wxBitmap shown = IsEnabled() ? bitmap_ : bitmap_.ConvertToDisabled();
    // While pressed and inside, the art moves one pixel right and down.
    const int dx = (pressed_ && inside_) ? 1 : 0;
    dc.DrawBitmap(shown, (r.width - shown.GetWidth()) / 2 + dx,
                  (r.height - shown.GetHeight()) / 2 + dx, true);
  }
  // GTK's button drawing leaves the focus ring to the widget.
  if (HasFocus()) DrawFocusRing(this, dc);
}

}  // namespace tallow::ui
