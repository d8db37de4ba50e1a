// Closes a top-level X window by its name the way a window manager's close
// button does: a WM_DELETE_WINDOW message. With --find it only says whether
// the window exists; with --size it prints the window's size as WxH; with
// --key KEYSYM it presses and releases that key in the window (an X keysym
// name: space, Left, Next). Exit 1 when there is no such window.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

Window find(Display* d, Window w, const char* name) {
  // The name may be STRING or UTF8_STRING: compare its bytes.
  XTextProperty title{};
  if (XGetWMName(d, w, &title) && title.value) {
    bool match = title.nitems == std::strlen(name) && std::memcmp(title.value, name, title.nitems) == 0;
    XFree(title.value);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find(d, children[i], name);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  bool only_find = argc == 3 && std::strcmp(argv[1], "--find") == 0;
  bool only_size = argc == 3 && std::strcmp(argv[1], "--size") == 0;
  bool key = argc == 4 && std::strcmp(argv[1], "--key") == 0;
  if (argc != 2 && !only_find && !only_size && !key) {
    std::fprintf(stderr, "usage: x11_close [--find | --size | --key KEYSYM] WINDOW_NAME\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  Window w = find(d, DefaultRootWindow(d), argv[argc - 1]);
  if (w && only_size) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    std::printf("%dx%d\n", a.width, a.height);
    XCloseDisplay(d);
    return 0;
  }
  if (w && key) {
    const KeySym sym = XStringToKeysym(argv[2]);
    if (sym == NoSymbol) return 2;
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e{};
      e.xkey.type = type;
      e.xkey.display = d;
      e.xkey.window = w;
      e.xkey.root = DefaultRootWindow(d);
      e.xkey.time = CurrentTime;
      e.xkey.same_screen = True;
      e.xkey.keycode = XKeysymToKeycode(d, sym);
      XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
      XFlush(d);
    }
    XCloseDisplay(d);
    return 0;
  }
  if (!w || only_find) {
    XCloseDisplay(d);
    return w ? 0 : 1;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}
