// Test helper for the window tests: finds, closes and photographs X11 windows like a user's
// window manager and screen capture would.
//   xtool find <title>          prints "x y width height minWidth minHeight" of the window
//   xtool close <title>         asks the window to close (WM_DELETE_WINDOW)
//   xtool shot <file.png>       saves the whole screen
//   xtool colours <title>       prints how many distinct colours the window shows (sampled)
//   xtool digest <title>        prints a hash of what the window shows (equal while nothing changes)
//   xtool keypaint <title> <n>  types n keys with xdotool into the focused field and prints, per
//                               key, the ms from starting xdotool until the window shows a change
//                               and the ms xdotool itself ran
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

Window findByTitle(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool hit = title == name;
    XFree(name);
    if (hit) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = findByTitle(d, children[i], title);
  if (children) XFree(children);
  return found;
}

int find(Display* d, const std::string& title) {
  const Window w = findByTitle(d, DefaultRootWindow(d), title);
  if (!w) return 1;
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(d, w, &hints, &supplied);
  const bool hasMin = hints.flags & PMinSize;
  std::printf("%d %d %d %d %d %d\n", x, y, a.width, a.height, hasMin ? hints.min_width : 0,
              hasMin ? hints.min_height : 0);
  return 0;
}

int close(Display* d, const std::string& title) {
  const Window w = findByTitle(d, DefaultRootWindow(d), title);
  if (!w) return 1;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  return 0;
}

// What the window titled `title` shows, or null when it is not on screen; `a` gets its size.
XImage* windowImage(Display* d, const std::string& title, XWindowAttributes& a) {
  const Window w = findByTitle(d, DefaultRootWindow(d), title);
  if (!w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return nullptr;
  return XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
}

int colours(Display* d, const std::string& title) {
  XWindowAttributes a;
  XImage* img = windowImage(d, title, a);
  if (!img) return 1;
  std::vector<unsigned long> seen;
  for (int y = 0; y < a.height; y += 3)
    for (int x = 0; x < a.width; x += 3) {
      const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
      bool known = false;
      for (unsigned long s : seen) known = known || s == p;
      if (!known && seen.size() < 64) seen.push_back(p);
    }
  XDestroyImage(img);
  std::printf("%zu\n", seen.size());
  return 0;
}

int digest(Display* d, const std::string& title) {
  XWindowAttributes a;
  XImage* img = windowImage(d, title, a);
  if (!img) return 1;
  // FNV-1a over every pixel.
  unsigned long long h = 1469598103934665603ULL;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      h ^= XGetPixel(img, x, y) & 0xffffff;
      h *= 1099511628211ULL;
    }
  XDestroyImage(img);
  std::printf("%016llx\n", h);
  return 0;
}

int shot(Display* d, const char* file) {
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return 1;
  std::vector<guchar> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      guchar* o = &rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
      o[0] = (p >> 16) & 0xff;
      o[1] = (p >> 8) & 0xff;
      o[2] = p & 0xff;
    }
  XDestroyImage(img);
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, a.width, a.height, a.width * 3,
                                           nullptr, nullptr);
  const gboolean ok = gdk_pixbuf_save(pb, file, "png", nullptr, nullptr);
  g_object_unref(pb);
  return ok ? 0 : 1;
}

// The window's pixels in rows [top, top + height), one 32-bit value each.
std::vector<unsigned> grab(Display* d, Window w, int width, int top, int height) {
  std::vector<unsigned> out;
  XImage* img = XGetImage(d, w, 0, top, width, height, AllPlanes, ZPixmap);
  if (!img) return out;
  out.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[static_cast<std::size_t>(y) * width + x] = XGetPixel(img, x, y) & 0xffffff;
  XDestroyImage(img);
  return out;
}

bool xdotoolKey(const char* key) {
  const char* args[] = {"xdotool", "key", "--clearmodifiers", key, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(args), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Key to paint: pixels that change by themselves (an animation, a caret) are found first and
// ignored; the first key finds the rows the field's text is drawn in, and later keys watch
// only those. Keys alternate between a letter and BackSpace, so the text never outgrows the field.
int keypaint(Display* d, const std::string& title, int count) {
  const Window w = findByTitle(d, DefaultRootWindow(d), title);
  if (!w) return 1;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 1;
  const int width = a.width;
  int top = 0, height = a.height;
  std::vector<char> noisy(static_cast<std::size_t>(width) * height, 0);
  std::vector<unsigned> before = grab(d, w, width, 0, height);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const std::vector<unsigned> now = grab(d, w, width, 0, height);
    for (std::size_t p = 0; p < now.size() && p < before.size(); ++p) noisy[p] |= now[p] != before[p];
    before = now;
  }
  std::vector<double> times, runs;
  for (int k = 0; k < count; ++k) {
    const std::vector<unsigned> base = grab(d, w, width, top, height);
    const auto sent = std::chrono::steady_clock::now();
    if (!xdotoolKey(k % 2 == 0 ? "a" : "BackSpace")) return 4;
    runs.push_back(msSince(sent));
    int first = -1, last = -1;
    while (first < 0 && msSince(sent) < 5000) {
      const std::vector<unsigned> now = grab(d, w, width, top, height);
      for (std::size_t p = 0; p < now.size() && p < base.size(); ++p) {
        if (now[p] == base[p] || noisy[static_cast<std::size_t>(top) * width + p]) continue;
        const int row = static_cast<int>(p / width);
        if (first < 0) first = row;
        last = row;
      }
    }
    if (first < 0) return 5;  // the key never showed
    times.push_back(msSince(sent));
    if (k == 0) {  // from now on watch only the field's rows
      top = std::max(0, first - 4);
      height = std::min(a.height - top, last - first + 9);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  for (std::size_t i = 0; i < times.size(); ++i) std::printf("%.2f %.2f\n", times[i], runs[i]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  const std::string cmd = argv[1];
  const int rc = cmd == "find" ? find(d, argv[2]) : cmd == "close" ? close(d, argv[2]) : cmd == "shot" ? shot(d, argv[2]) : cmd == "colours" ? colours(d, argv[2])
                 : cmd == "digest" ? digest(d, argv[2])
                 : cmd == "keypaint" && argc > 3 ? keypaint(d, argv[2], std::atoi(argv[3]))
                                                 : 2;
  XCloseDisplay(d);
  return rc;
}
