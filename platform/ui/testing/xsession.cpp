/*
 * Runs an X server of its own for tests and drives programs on it from outside, as a user would.
 * start spawns Xvfb, learns the display number it picked, connects, and on request waits until
 * openbox frames windows. launch then starts programs on that display; the input calls send them
 * XTEST events, and windows and grab read the result back over the same connection. Impl owns the
 * child processes, the connection and the table of spare keys, so destroying the session ends
 * everything it started.
 */
#include "platform/ui/testing/xsession.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace platform::ui::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Xvfb writes the display number it chose to this descriptor once it accepts connections.
constexpr int kDisplayFd = 3;
// A loaded machine can take its time to start a server; each wait still ends as soon as it is up.
constexpr auto kServerStart = std::chrono::seconds(60);

// Asked before anything is spawned, so that a missing program gives a clear reason; after the fork
// a failed exec would show only as exit status 127.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // Without a further colon the end is clamped to the length, so the last folder is tried too:
    // "/usr/bin:/bin" gives ends 8 and 13, and start 14 then stops the loop.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Forks and execs with the given environment; the child leads a process group of its own so that
// stopping it also stops what it started.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& folder,
            int keepFd = -1) {
  // The pointer arrays are built before the fork, because a child that allocates can hang on a
  // heap lock another thread held at that moment. They borrow the strings of argv and env, which
  // outlive the call.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  // The parent leaves here with the child's pid, or -1 when the fork failed; everything below runs
  // in the child.
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  // The child gets no input and none of the test's descriptors (its X connection among them);
  // only Xvfb keeps the pipe it reports its display on.
  const int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull >= 0) ::dup2(devNull, 0);
  // dup2 leaves close-on-exec off on the copy, so it survives exec. If keepFd already is
  // kDisplayFd, dup2 changes nothing, the flag included, which is why start clears the flag
  // beforehand.
  if (keepFd >= 0) ::dup2(keepFd, kDisplayFd);
  ::close_range(keepFd >= 0 ? kDisplayFd + 1 : kDisplayFd, ~0U, 0);
  // The exit statuses follow the shell: 126 when the folder cannot be entered, 127 when the
  // program cannot be run. _exit skips the exit handlers and stdio buffers that the fork copied
  // from the test.
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
  ::execvpe(args[0], args.data(), envp.data());
  ::_exit(127);
}

// The map keeps one value per name, so a change replaces the inherited value and a later change
// beats an earlier one. Entries split at the first "=": "A=b=c" sets A to "b=c". A change without
// "=" is ignored, so a variable can be emptied but not removed.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& c : changes) {
    const size_t eq = c.find('=');
    if (eq != std::string::npos) vars[c.substr(0, eq)] = c.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

struct XSession::Impl {
  Options options;
  int number = -1;
  // Both pids stay -1 until their process is started, and the destructor stops only positive ones:
  // a -1 passed to kill would signal every process the user may reach.
  pid_t server = -1;
  pid_t windowManager = -1;
  Display* dpy = nullptr;
  // Launched children not yet reaped. stop, waitForExit and running take a pid out, since the
  // system may give a reaped pid to another process, which the destructor must not signal.
  std::vector<pid_t> programs;
  std::map<KeySym, KeyCode> extraKeys;
  // The keycodes in extraKeys, oldest first.
  std::vector<KeyCode> extraKeyOrder;

  // The order matters: programs get their SIGTERM while the display still works, and the
  // connection is closed before the server ends, because Xlib exits the whole process when it
  // loses its server.
  ~Impl() {
    for (pid_t p : programs) terminate(p, std::chrono::seconds(3));
    if (windowManager > 0) terminate(windowManager, std::chrono::seconds(2));
    if (dpy) XCloseDisplay(dpy);
    if (server > 0) terminate(server, std::chrono::seconds(5));
  }

  // Returns the raw waitpid status. The negative pid signals the whole group; the plain one covers
  // a child that has not yet reached setpgid. After the grace time comes SIGKILL, which cannot be
  // caught, so the final blocking wait comes to an end.
  static int terminate(pid_t pid, std::chrono::milliseconds grace) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    const auto until = Clock::now() + grace;
    while (Clock::now() < until) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
  }

  std::string display() const { return ":" + std::to_string(number); }

  Atom atom(const char* name) const { return XInternAtom(dpy, name, False); }

  // The length counts 32-bit units, so at most 4096 * 4 = 16384 bytes are read and longer text is
  // cut. A property of another type than asked for yields no items, hence an empty string.
  QString textProperty(::Window w, Atom property, Atom type) const {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) !=
            Success ||
        !data)
      return {};
    QString text = type == XA_STRING ? QString::fromLatin1(reinterpret_cast<char*>(data), int(count))
                                     : QString::fromUtf8(reinterpret_cast<char*>(data), int(count));
    XFree(data);
    return text;
  }

  // An actual type of None is how X says that the property does not exist; the value itself is not
  // looked at.
  bool hasProperty(::Window w, Atom property) const {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(dpy, w, property, 0, 1, False, AnyPropertyType, &actual, &format, &count,
                                       &after, &data) == Success &&
                    actual != None;
    if (data) XFree(data);
    return ok;
  }

  // Under a window manager a program's window sits inside a frame; the client is the window that
  // carries WM_STATE.
  ::Window clientOf(::Window frame) const {
    // Searches depth first and takes the first window with WM_STATE. When there is none, as with
    // menus and tooltips that bypass the window manager, the frame itself is the answer.
    const Atom wmState = atom("WM_STATE");
    if (hasProperty(frame, wmState)) return frame;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, frame, &root, &parent, &children, &count)) return frame;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      const ::Window c = clientOf(children[i]);
      // clientOf returns its argument both when that is the client and when it found nothing; the
      // property check tells the two apart.
      if (c != children[i] || hasProperty(c, wmState)) found = c;
    }
    if (children) XFree(children);
    return found ? found : frame;
  }

  std::vector<Window> windows() const {
    // A window can go away between listing the tree and asking for its attributes (a tooltip, a
    // closing dialog): its errors are ignored for the walk, rather than ending the test process.
    XSync(dpy, False);
    // X errors arrive late and the handler is shared by the process. The sync before this line
    // hands older errors to the previous handler; the sync after the walk draws in the walk's own
    // while they are still ignored.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::vector<Window> out = windowsIgnoringErrors();
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return out;
  }

  std::vector<Window> windowsIgnoringErrors() const {
    std::vector<Window> out;
    ::Window root = DefaultRootWindow(dpy), rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, root, &rootReturn, &parent, &children, &count)) return out;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes frameAttributes;
      if (!XGetWindowAttributes(dpy, children[i], &frameAttributes)) continue;
      // InputOnly windows can never show anything.
      if (frameAttributes.c_class == InputOnly) continue;
      const ::Window client = clientOf(children[i]);
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(dpy, client, &attributes)) continue;
      int x = 0, y = 0;
      ::Window unused = 0;
      // The client's own position is relative to its frame; this gives the screen position that
      // click and grab expect.
      XTranslateCoordinates(dpy, client, root, 0, 0, &x, &y, &unused);
      Window w;
      w.id = client;
      w.title = textProperty(client, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
      // Older programs set only WM_NAME, which is read as Latin-1.
      if (w.title.isEmpty()) w.title = textProperty(client, XA_WM_NAME, XA_STRING);
      w.geometry = QRect(x, y, attributes.width, attributes.height);
      w.viewable = frameAttributes.map_state == IsViewable && attributes.map_state == IsViewable;
      // XQueryTree lists siblings from bottom to top, so a higher index lies above a lower one.
      // Skipped windows use up no index.
      w.stackIndex = int(out.size());
      Atom actual = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      // Xlib delivers 32-bit items as an array of long, 8 bytes each on 64-bit Linux, so the value
      // must be read as unsigned long. A program that does not set the property leaves w.pid
      // untouched.
      if (XGetWindowProperty(dpy, client, atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &actual, &format, &n,
                             &after, &data) == Success &&
          data && n == 1)
        w.pid = pid_t(*reinterpret_cast<unsigned long*>(data));
      if (data) XFree(data);
      out.push_back(w);
    }
    if (children) XFree(children);
    return out;
  }

  // Sends what Xlib has buffered and waits until the server has handled it. The program under test
  // may still be working on the events, so tests must wait for the effect they expect.
  void sync() const { XSync(dpy, False); }

  // openbox announces itself before it handles windows, and a window mapped in that gap is never
  // framed at all. A window of our own, mapped and seen in a frame, tells that it now places
  // windows; one left unframed is dropped and the next one tried.
  bool windowManagerPlacesWindows() {
    const ::Window root = DefaultRootWindow(dpy);
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
      const ::Window w = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
      XMapWindow(dpy, w);
      sync();
      // Framing shows as a new parent: the window manager moves the window from the root into its
      // frame.
      const bool placed = waitUntil(
          [&] {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(dpy, w, &rootReturn, &parent, &children, &count)) return false;
            if (children) XFree(children);
            return parent != root;
          },
          std::chrono::seconds(1));
      XDestroyWindow(dpy, w);
      sync();
      if (placed) return true;
    }
    return false;
  }

  // Looks from the highest code down for a key with no symbol at all. X keycodes start at 8, so 0
  // can stand for "none left".
  KeyCode spareKeyCode() const {
    int low = 0, high = 0;
    XDisplayKeycodes(dpy, &low, &high);
    int perCode = 0;
    // The table holds perCode symbols for each code, starting at low: with low 8 and perCode 7,
    // the symbols of code 10 start at index (10 - 8) * 7 = 14.
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(low), high - low + 1, &perCode);
    KeyCode spare = 0;
    for (int code = high; code >= low && !spare; --code) {
      bool empty = true;
      for (int k = 0; k < perCode; ++k)
        if (map[(code - low) * perCode + k] != NoSymbol) empty = false;
      if (empty) spare = KeyCode(code);
    }
    XFree(map);
    return spare;
  }

  void tap(KeyCode code, bool shift) {
    const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
    sync();
  }

  // The XKB group the keyboard is in; a program may lock another one (a Russian layout).
  int activeGroup() const {
    XkbStateRec state;
    return XkbGetState(dpy, XkbUseCoreKbd, &state) == Success ? state.group : 0;
  }

  void typeSym(KeySym sym) {
    // XKeysymToKeycode reads the first group only: in another group the key would give another
    // letter, so there every character goes through a spare key of its own.
    KeyCode code = activeGroup() == 0 ? XKeysymToKeycode(dpy, sym) : 0;
    // For 'A' the key's first symbol is 'a'; the two differ, so Shift is held. For 'a' they match
    // and the key is tapped alone. A symbol that no key carries has code 0 and goes on to a spare
    // key.
    if (code) {
      // The keysym may sit on the shifted level of its key.
      const bool shift = XkbKeycodeToKeysymCompat(code, 0) != sym;
      tap(code, shift);
      return;
    }
    tap(extraKeyFor(sym), false);
  }

  // A character the keyboard map lacks gets a spare key of its own, kept for the rest of the
  // session. A program reads the key map again when it hears of a change, and reads it as it is
  // then: a spare key remapped between characters would be read with a later character's meaning.
  KeyCode extraKeyFor(KeySym sym) {
    if (const auto it = extraKeys.find(sym); it != extraKeys.end()) return it->second;
    KeyCode code = spareKeyCode();
    if (!code) {
      // Every spare key is taken: the oldest gives its place up.
      code = extraKeyOrder.front();
      extraKeyOrder.erase(extraKeyOrder.begin());
      // The old character must be forgotten with its key, or a later lookup would return this code
      // and type the new character instead.
      std::erase_if(extraKeys, [&](const auto& entry) { return entry.second == code; });
    }
    // The same symbol on both levels, so a Shift held by key() does not change the character.
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(dpy, code, 2, both, 1);
    sync();
    // Give the program the moment it takes to read the new map before the key comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    extraKeys[sym] = code;
    extraKeyOrder.push_back(code);
    return code;
  }

  // Slot 0 is the plain symbol of the key and slot 1 the one with Shift; a slot beyond the table's
  // width counts as empty.
  KeySym XkbKeycodeToKeysymCompat(KeyCode code, int index) const {
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(dpy, code, 1, &perCode);
    const KeySym s = index < perCode ? syms[index] : NoSymbol;
    XFree(syms);
    return s;
  }
};

XSession::XSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr can delete Impl only where its full definition is known.
XSession::~XSession() = default;

std::unique_ptr<XSession> XSession::start(const Options& options, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<XSession> {
    if (why) *why = reason;
    return nullptr;
  };
  if (!onPath("Xvfb")) return fail("Xvfb is not installed (setup.sh installs the xvfb package)");
  if (options.windowManager && !onPath("openbox"))
    return fail("openbox is not installed (setup.sh installs the openbox package)");

  // From here on a failed step just returns: destroying impl stops whatever has been started.
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail("no pipe for Xvfb's display number");
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // The descriptor handed over by number must survive exec; spawn moves it to kDisplayFd.
  ::fcntl(pipeFds[1], F_SETFD, 0);
  // With -displayfd the server picks a free display itself, so sessions running side by side do
  // not compete for a number. -noreset keeps its state when the last client disconnects.
  impl->server = spawn({"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen, "-nolisten", "tcp",
                        "-noreset", "+extension", "XTEST", "+extension", "RANDR"},
                       environmentWith({}), {}, pipeFds[1]);
  ::close(pipeFds[1]);
  std::string number;
  const auto until = Clock::now() + kServerStart;
  while (Clock::now() < until) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      int status = 0;
      if (::waitpid(impl->server, &status, WNOHANG) == impl->server) {
        // The server has been reaped, so the destructor must not signal its pid.
        impl->server = -1;
        ::close(pipeFds[0]);
        return fail("Xvfb ended before it took a display");
      }
      continue;
    }
    char buffer[32];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    // The number can arrive in pieces, and only the newline shows that it is whole: without this
    // check the "1" of "12\n" could pass for the display.
    number.append(buffer, size_t(n));
    if (number.find('\n') != std::string::npos) break;
  }
  ::close(pipeFds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) return fail("Xvfb did not take a display in time");
  impl->number = std::stoi(number);
  impl->dpy = XOpenDisplay(impl->display().c_str());
  if (!impl->dpy) return fail("cannot connect to Xvfb on " + impl->display());
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(impl->dpy, &event, &error, &major, &minor)) return fail("Xvfb has no XTEST extension");

  if (options.windowManager) {
    impl->windowManager = spawn({"openbox", "--sm-disable"}, environmentWith({"DISPLAY=" + impl->display()}), {});
    // openbox announces itself on the root window once it manages the screen.
    const Atom check = impl->atom("_NET_SUPPORTING_WM_CHECK");
    const bool managed =
        waitUntil([&] { return impl->hasProperty(DefaultRootWindow(impl->dpy), check); }, std::chrono::seconds(30));
    if (!managed) return fail("openbox did not take the screen in time");
    if (!impl->windowManagerPlacesWindows()) return fail("openbox did not place a window in time");
  }
  return std::unique_ptr<XSession>(new XSession(std::move(impl)));
}

std::string XSession::display() const { return impl_->display(); }

QSize XSession::screenSize() const {
  Screen* s = DefaultScreenOfDisplay(impl_->dpy);
  return {WidthOfScreen(s), HeightOfScreen(s)};
}

// The caller's entries come last and so win over the three set here. The program is searched for
// in the test's own PATH, even if environment sets another. A program that cannot be run still
// yields a pid; the failure shows later as exit status 126 or 127.
pid_t XSession::launch(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, const std::string& workingFolder) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env{"DISPLAY=" + display(), "QT_QPA_PLATFORM=xcb", "XAUTHORITY="};
  env.insert(env.end(), environment.begin(), environment.end());
  const pid_t pid = spawn(argv, environmentWith(env), workingFolder);
  if (pid > 0) impl_->programs.push_back(pid);
  return pid;
}

// Gives the raw wait status, or -1 for a pid that is not listed, either never launched here or
// already reaped.
int XSession::stop(pid_t pid, std::chrono::milliseconds grace) {
  auto& programs = impl_->programs;
  const auto it = std::find(programs.begin(), programs.end(), pid);
  if (it == programs.end()) return -1;
  programs.erase(it);
  return Impl::terminate(pid, grace);
}

// The status is raw: exit code 3 comes back as 768 and is read with WEXITSTATUS. -1 means a
// timeout or an unlisted pid; after a timeout the program stays listed and can be waited for
// again. A zero timeout still checks once.
int XSession::waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto& programs = impl_->programs;
  const auto it = std::find(programs.begin(), programs.end(), pid);
  if (it == programs.end()) return -1;
  int status = 0;
  const auto until = Clock::now() + timeout;
  do {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      programs.erase(it);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (Clock::now() < until);
  return -1;
}

// Asking has an effect: when the program has ended, this reaps it and its status is lost, so a
// later waitForExit gives -1. Use waitForExit alone where the exit code matters.
bool XSession::running(pid_t pid) {
  auto& programs = impl_->programs;
  const auto it = std::find(programs.begin(), programs.end(), pid);
  if (it == programs.end()) return false;
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return true;
  programs.erase(it);
  return false;
}

std::vector<XSession::Window> XSession::windows() const { return impl_->windows(); }

bool XSession::waitForWindow(Window* found, pid_t pid, const QString& title, std::chrono::milliseconds timeout) const {
  return waitUntil(
      [&] {
        const auto all = windows();
        // Walks from the top of the stack down, so the topmost of several matches is taken. A pid
        // of 0 or an empty title matches any window; a title needs to match only in part.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
          if (!it->viewable || it->geometry.width() <= 1) continue;
          if (pid && it->pid != pid) continue;
          if (!title.isEmpty() && !it->title.contains(title)) continue;
          if (found) *found = *it;
          return true;
        }
        return false;
      },
      timeout);
}

void XSession::moveTo(int x, int y) {
  // Screen -1 means the one the pointer is on; x and y count from its top left corner.
  XTestFakeMotionEvent(impl_->dpy, -1, x, y, CurrentTime);
  impl_->sync();
}

// The button stays down until release is called with the same number.
void XSession::press(int button) {
  XTestFakeButtonEvent(impl_->dpy, unsigned(button), True, CurrentTime);
  impl_->sync();
}

void XSession::release(int button) {
  XTestFakeButtonEvent(impl_->dpy, unsigned(button), False, CurrentTime);
  impl_->sync();
}

void XSession::click(int x, int y, int button) {
  moveTo(x, y);
  // A program that tracks the pointer sees the move before the press, as with a real mouse.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  press(button);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release(button);
}

void XSession::drag(QPoint from, QPoint to, int steps, int button) {
  moveTo(from.x(), from.y());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  press(button);
  // At least one step, which also keeps the division below from dividing by zero.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    // Each point is worked out from the start, so rounding does not add up and the last step lands
    // exactly on the target: 0 to 10 in 4 steps gives 2, 5, 7, 10.
    moveTo(from.x() + (to.x() - from.x()) * i / steps, from.y() + (to.y() - from.y()) * i / steps);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release(button);
}

void XSession::wheel(int x, int y, int notches) {
  moveTo(x, y);
  // X reports the wheel as buttons, 4 for up and 5 for down, with one press and release per notch.
  // Zero notches only move the pointer.
  const int button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    press(button);
    release(button);
  }
}

void XSession::key(const std::string& keysymName, const std::vector<std::string>& modifiers) {
  Display* dpy = impl_->dpy;
  // Modifiers go down in the given order and come up in reverse. A modifier name that X does not
  // know is skipped; an unknown key name types nothing, but the modifiers are still pressed and
  // released.
  std::vector<KeyCode> held;
  for (const auto& m : modifiers) {
    const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(m.c_str()));
    if (!code) continue;
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    held.push_back(code);
  }
  const KeySym sym = XStringToKeysym(keysymName.c_str());
  if (sym != NoSymbol) impl_->typeSym(sym);
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
  impl_->sync();
}

void XSession::type(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    KeySym sym = NoSymbol;
    // A line break is typed as the Return key. From 0x100 up the keysym is 0x01000000 plus the
    // code: U+0416 becomes 0x01000416.
    if (u == '\n')
      sym = XK_Return;
    else if (u == ' ')
      sym = XK_space;
    else if (u < 0x100)
      sym = KeySym(u);  // Latin-1 keysyms equal their code points
    else
      sym = KeySym(0x01000000 | u);  // Unicode keysyms
    impl_->typeSym(sym);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Under a window manager this is only a request, which it carries out in its own time, so the
// window may not have moved yet on return.
void XSession::moveWindow(unsigned long id, QPoint to) {
  XMoveWindow(impl_->dpy, ::Window(id), to.x(), to.y());
  impl_->sync();
}

QImage XSession::grab() const { return grab(QRect(QPoint(0, 0), screenSize())); }

QImage XSession::grab(const QRect& area) const {
  Display* dpy = impl_->dpy;
  // XGetImage raises an X error for an area that leaves the screen, so the area is cut first. The
  // picture can then be smaller than asked for: x -10 with width 50 gives 40 columns, the first at
  // screen x 0.
  const QRect r = area.intersected(QRect(QPoint(0, 0), screenSize()));
  if (r.isEmpty()) return {};
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                            AllPlanes, ZPixmap);
  if (!image) return {};
  QImage out(r.width(), r.height(), QImage::Format_RGB32);
  for (int y = 0; y < r.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    // XGetPixel hides the byte order of the server's image. The low 24 bits are the colour; the
    // top byte is set to 0xff, as Format_RGB32 expects.
    for (int x = 0; x < r.width(); ++x) line[x] = 0xff000000u | (XGetPixel(image, x, y) & 0xffffffu);
  }
  XDestroyImage(image);
  return out;
}

bool XSession::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds step) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(step);
  }
  // Checks once more after the deadline, so a condition that came true during the last sleep
  // counts and a zero timeout still asks once. done can run many times, so it must bear repeating.
  return done();
}

}  // namespace platform::ui::testing
