/*
 * Maps the program's dialog templates onto screen pixels and reads screen grabs back. TemplateRect
 * gives a rectangle in dialog units; a Layout scales it by sx and sy and offsets it by the
 * window's origin and clientTop. MainWindowLayout finds sy and clientTop from the preview frame's
 * dark border in a grab. InkBands and DarkPixels scan a grab inside an area inset by three pixels
 * on each side.
 */
#include "support/screen_layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/ui/dialog_template.h"
#include "res/resource_ids.h"

namespace tallow::test {

DialogRect TemplateRect(int dialogId, int controlId) {
  const ui::DialogTemplate* t = ui::FindDialogTemplate(dialogId);
  if (!t) throw std::runtime_error("no template " + std::to_string(dialogId));
  const auto dlu = [](const ui::Rect& r) {
    return DialogRect{double(r.x), double(r.y), double(r.cx), double(r.cy)};
  };
  // Control id 0 stands for the dialog's own rectangle.
  if (controlId == 0) return dlu(t->rect);
  for (const ui::ControlTemplate& c : t->controls) {
    if (c.id == controlId) return dlu(c.rect);
  }
  throw std::runtime_error("no control " + std::to_string(controlId) + " in template " +
                           std::to_string(dialogId));
}

XRect Layout::Place(const DialogRect& r) const {
  return {window.x + static_cast<int>(r.x * sx), window.y + clientTop + static_cast<int>(r.y * sy),
          static_cast<int>(r.width * sx), static_cast<int>(r.height * sy)};
}

XRect PlaceMain(const Layout& l, int controlId) {
  return l.Place(TemplateRect(res::IDD_MAIN, controlId));
}

Layout DialogLayout(XInput& input, unsigned long window, int dialogId) {
  const DialogRect size = TemplateRect(dialogId);
  Layout l;
  l.window = input.Geometry(window).value_or(XRect{});
  // Both scales divide the window's size by the template's: a 600-pixel-wide window over a
  // 300-unit template gives sx 2. clientTop is not set here.
  l.sx = l.window.width / size.width;
  l.sy = l.window.height / size.height;
  return l;
}

std::optional<Layout> MainWindowLayout(XInput& input, unsigned long window) {
  Layout l;
  l.window = input.Geometry(window).value_or(XRect{});
  const DialogRect frame = TemplateRect(res::IDD_MAIN, res::IDC_MAIN_PREVIEW_FRAME);
  l.sx = l.window.width / TemplateRect(res::IDD_MAIN).width;
  const auto screen = input.Grab();
  if (!screen) return std::nullopt;
  // A column through the middle of the preview frame: the first dark pixel down it is the frame's
  // top border, the next, at least five rows lower, its bottom.
  const int x = l.window.x + static_cast<int>((frame.x + frame.width / 2) * l.sx);
  int top = -1, bottom = -1;
  for (int y = std::max(0, l.window.y); y < l.window.y + l.window.height && y < screen->height; ++y) {
    if (x < 0 || x >= screen->width || screen->Luminance(x, y) >= 40) continue;
    if (top < 0) {
      top = y;
      y += 4;  // past the top border
    } else {
      bottom = y;
      break;
    }
  }
  if (top < 0 || bottom < 0) return std::nullopt;
  // Border rows 200 and 499 over a frame 150 units high give sy 2; a frame at y 10 then puts the
  // client area's top 20 pixels above row 200.
  l.sy = (bottom - top + 1) / frame.height;
  l.clientTop = top - l.window.y - static_cast<int>(frame.y * l.sy);
  // A client top at or above the window's edge means the scan did not find the frame.
  if (l.clientTop <= 0) return std::nullopt;
  return l;
}

std::vector<Band> InkBands(const XScreenImage& screen, const XRect& area) {
  std::vector<Band> bands;
  bool inBand = false;
  const int top = std::max(0, area.y + 3), bottom = std::min(screen.height, area.y + area.height - 3);
  const int left = std::max(0, area.x + 3), right = std::min(screen.width, area.x + area.width - 3);
  for (int y = top; y < bottom; ++y) {
    int ink = -1;
    for (int x = left; x < right; ++x) {
      // ink keeps the rightmost dark pixel of the row, so a band's right is its widest line.
      if (screen.Luminance(x, y) < 100) ink = x;
    }
    if (ink >= 0 && !inBand) bands.push_back({y, y, ink});
    if (ink >= 0) {
      bands.back().bottom = y;
      bands.back().right = std::max(bands.back().right, ink);
    }
    inBand = ink >= 0;
  }
  // Bands only one or two rows high are dropped as stray marks.
  std::erase_if(bands, [](const Band& b) { return b.bottom - b.top < 2; });
  return bands;
}

std::vector<Band> InkBands(XInput& input, const XRect& area) {
  const auto screen = input.Grab();
  return screen ? InkBands(*screen, area) : std::vector<Band>{};
}

std::vector<std::uint32_t> Pixels(XInput& input, const XRect& area) {
  std::vector<std::uint32_t> pixels;
  // A failed grab gives an empty vector.
  if (const auto screen = input.Grab()) {
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) pixels.push_back(screen->At(x, y));
    }
  }
  return pixels;
}

int DarkPixels(const XScreenImage& screen, const XRect& area) {
  int count = 0;
  const int top = std::max(0, area.y + 3), bottom = std::min(screen.height, area.y + area.height - 3);
  const int left = std::max(0, area.x + 3), right = std::min(screen.width, area.x + area.width - 3);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (screen.Luminance(x, y) < 160) ++count;
    }
  }
  return count;
}

int CenterX(const XRect& r) { return r.x + r.width / 2; }
int CenterY(const XRect& r) { return r.y + r.height / 2; }

}  // namespace tallow::test
