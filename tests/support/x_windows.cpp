/*
 * Asks an X server about the windows of a process under test, over a connection of the test's own.
 * OpenTestDisplay installs a process-wide error handler before connecting, so a request about a
 * window that has gone reports its failure through its result instead of ending the process.
 * XWindows keeps that connection in its Impl. WindowsOf walks the window tree from the root,
 * taking each window that carries _NET_WM_PID as a client, and WaitForWindow repeats it every 50
 * ms. Close sends WM_DELETE_WINDOW to a client, and HasFocus climbs from the focus window through
 * its parents.
 */
#include "support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <thread>

namespace tallow::test {

namespace {

// Xlib calls this for every connection in the process; because it returns instead of exiting, as
// Xlib's default handler does, the test goes on after any X error.
int ReportXError(::Display* display, XErrorEvent* error) {
  // A window that vanished between two requests: the request's own result
  // says so to its caller.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  // Any other error is printed with its text and request code, then passed over like the first
  // kind.
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
  return 0;
}

}  // namespace

::Display* OpenTestDisplay(const std::string& display) {
  // Process-wide; this test library's connections are the only ones that
  // tests using it open.
  XSetErrorHandler(&ReportXError);
  // Null when the display cannot be opened; XWindows::ok() then reports false and its members do
  // nothing.
  return XOpenDisplay(display.c_str());
}

std::string XWindowTitle(::Display* display, unsigned long window) {
  // GTK sets the UTF-8 title; the old property may lack names outside
  // Latin-1.
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // The property's length is asked in 32-bit units, so the 1024 below reads up to 4096 bytes of
  // _NET_WM_NAME, typed UTF8_STRING.
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    // Only 8-bit data of type UTF8_STRING is taken; anything else leaves the title empty, so the
    // plain name below is tried.
    if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  // The WM_NAME fallback; Xlib allocates the returned string, which is why it is released with
  // XFree.
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

unsigned long FindFromFocusUp(::Display* display, const std::function<bool(unsigned long)>& match) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window rootWindow = DefaultRootWindow(display);
  // The climb stops at None, at PointerRoot (the focus follows the pointer) or at the root, so the
  // root itself is never offered to |match|.
  while (focus != None && focus != PointerRoot && focus != rootWindow) {
    if (match(focus)) return focus;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree fails once a window on the way has been destroyed; the search then ends with
    // None. Only the parent is used, but the child list it allocates must still be freed.
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    focus = parent;
  }
  return None;
}

// Holds the Xlib connection, so that the header needs only the forward-declared _XDisplay and none
// of Xlib's own headers.
struct XWindows::Impl {
  ::Display* display = nullptr;

  Atom AtomOf(const char* name) const { return XInternAtom(display, name, False); }

  // One item of a 32-bit property, if the window has it.
  std::optional<unsigned long> Cardinal(Window window, Atom property) const {
    // Exactly one item of type CARDINAL is requested; Xlib hands back 32-bit items as longs in
    // memory, which is why the data is read as an unsigned long.
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      if (format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
      XFree(data);
    }
    return value;
  }

  std::string Title(Window window) const { return XWindowTitle(display, window); }

  // The client windows below |window|: those that carry a process id. A
  // frame of a window manager holds its client a level or two down.
  void Collect(Window window, int depth, std::vector<XTopWindow>& out) const {
    // The root's children are at depth 0, so the search looks at most four levels below the root
    // for a client inside window-manager frames.
    if (depth > 3) return;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    const Atom pidAtom = AtomOf("_NET_WM_PID");
    for (unsigned int i = 0; i < count; ++i) {
      // A window carrying a pid counts as a client and is not searched further; one without it is
      // searched as a possible frame.
      if (const auto pid = Cardinal(children[i], pidAtom)) {
        XWindowAttributes a;
        // IsViewable needs the window and all its ancestors mapped; if the attributes cannot be
        // read because the window has gone, it counts as not viewable.
        const bool viewable =
            XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable;
        out.push_back(XTopWindow{children[i], Title(children[i]), static_cast<pid_t>(*pid),
                                 viewable});
      } else {
        Collect(children[i], depth + 1, out);
      }
    }
    if (children) XFree(children);
  }
};

XWindows::XWindows(const std::string& display) : impl_(std::make_unique<Impl>()) {
  // May leave the display null; ok(), the destructor and every member check for that before using
  // it.
  impl_->display = OpenTestDisplay(display);
}

XWindows::~XWindows() {
  if (impl_->display) XCloseDisplay(impl_->display);
}

bool XWindows::ok() const { return impl_->display != nullptr; }

std::vector<XTopWindow> XWindows::WindowsOf(pid_t pid) {
  std::vector<XTopWindow> all;
  std::vector<XTopWindow> found;
  if (!ok()) return found;
  // All client windows are collected first, then only those of |pid| that are viewable are moved
  // out.
  impl_->Collect(DefaultRootWindow(impl_->display), 0, all);
  for (XTopWindow& w : all) {
    if (w.pid == pid && w.viewable) found.push_back(std::move(w));
  }
  return found;
}

std::optional<XTopWindow> XWindows::WaitForWindow(
    pid_t pid, const std::function<bool(const XTopWindow&)>& match,
    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A do-while makes at least one pass even with a zero timeout; a window is noticed within about
  // 50 ms of appearing.
  do {
    for (const XTopWindow& w : WindowsOf(pid)) {
      if (match(w)) return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void XWindows::Close(const XTopWindow& window) {
  if (!ok()) return;
  XEvent event{};
  // The message a window manager sends for the close box: type WM_PROTOCOLS, the first datum the
  // WM_DELETE_WINDOW atom, the second the time. An empty event mask delivers it to the client that
  // made the window.
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = impl_->AtomOf("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(impl_->AtomOf("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(impl_->display, window.id, False, NoEventMask, &event);
  // Flushed so the message leaves at once instead of waiting in Xlib's buffer for the next
  // request.
  XFlush(impl_->display);
}

bool XWindows::HasFocus(const XTopWindow& window) {
  if (!ok()) return false;
  // True when the focus window or any of its ancestors below the root is |window|, since the focus
  // may sit on a child inside it.
  return FindFromFocusUp(impl_->display, [&](unsigned long w) { return w == window.id; }) != None;
}

}  // namespace tallow::test
