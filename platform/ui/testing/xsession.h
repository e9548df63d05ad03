#pragma once
// A real X server for tests that must see the program as a visitor does: an Xvfb screen of a chosen
// size, optionally with a window manager, programs started on it, clicks, wheel turns and keys sent
// through XTEST (the same path as a real mouse and keyboard), and the screen read back as pixels.
//
// A test that needs it starts a session and skips where none can be had:
//   std::string why;
//   auto x = XSession::start({.width = 1280, .height = 1024}, &why);
//   if (!x) GTEST_SKIP() << why;
#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui::testing {

class XSession {
 public:
  struct Options {
    int width = 1280;
    int height = 1024;
    // Starts openbox on the screen, as a desktop would have; without it windows are placed and
    // stacked by the programs alone, as on a bare kiosk server.
    bool windowManager = false;
  };

  // One top-level window as the screen shows it, bottom of the stack first.
  struct Window {
    unsigned long id = 0;      // the program's own window (the client, inside a frame if any)
    QString title;             // _NET_WM_NAME, else WM_NAME
    QRect geometry;            // the client's area in screen coordinates
    bool viewable = false;     // mapped and all its parents mapped
    pid_t pid = 0;             // _NET_WM_PID, 0 when not set
    int stackIndex = 0;        // 0 is the bottom of the screen's stack
  };

  // Starts Xvfb on a free display (and the window manager when asked). Null with the reason in
  // `why` where no server can be started (Xvfb or openbox missing, the server refused to start).
  static std::unique_ptr<XSession> start(const Options& options, std::string* why);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  std::string display() const;  // ":N"
  QSize screenSize() const;

  // Starts a program on this screen (DISPLAY set, the xcb platform, other variables as given in
  // "NAME=value" form, the rest of the environment inherited). Returns its pid, or -1.
  // Programs still running when the session ends are stopped.
  pid_t launch(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}, const std::string& workingFolder = {});
  // Stops a program (TERM, then KILL after a grace period) and returns its exit status as waitpid
  // gives it, or -1 when it was not ours.
  int stop(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));
  // The program's exit status once it has ended within the time, else -1 (it keeps running).
  int waitForExit(pid_t pid, std::chrono::milliseconds timeout);
  bool running(pid_t pid);

  std::vector<Window> windows() const;  // viewable or not; bottom first
  // The topmost viewable window whose pid is `pid` (any pid when 0) and whose title contains
  // `title` (any when empty), waiting until one shows or the time runs out.
  bool waitForWindow(Window* found, pid_t pid, const QString& title, std::chrono::milliseconds timeout) const;

  // Input through XTEST. Coordinates are screen coordinates; buttons 1 left, 2 middle, 3 right.
  void moveTo(int x, int y);
  void press(int button);
  void release(int button);
  void click(int x, int y, int button = 1);
  void drag(QPoint from, QPoint to, int steps = 10, int button = 1);
  void wheel(int x, int y, int notches);  // positive turns away from the user (up)
  // A key by X keysym name ("Escape", "Return", "BackSpace", "Down"), with modifiers held
  // ("Control_L", "Shift_L").
  void key(const std::string& keysymName, const std::vector<std::string>& modifiers = {});
  // Types text character by character; characters the keyboard map lacks (Cyrillic on a US map)
  // are given a spare key code for the time of the key press.
  void type(const QString& text);

  // Moves a top-level window, as a person drags one out of the way. Without a window manager any
  // program may; with one the manager may place it otherwise.
  void moveWindow(unsigned long id, QPoint to);

  QImage grab() const;
  QImage grab(const QRect& area) const;

  // Polls `done` every few milliseconds (flushing the X connection) until it holds or the time runs
  // out; the answer is its last value.
  static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds step = std::chrono::milliseconds(20));

 private:
  struct Impl;
  explicit XSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui::testing
