#pragma once
// The main window. Its load handler gives the window its frame from the start switches and its
// background colour, runs what later work adds to the load (the map, the panes, the timers), and
// shows the window. Closing it (its close button, or Escape outside kiosk mode) unloads the program.

#include <QWidget>

#include <functional>

class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);

  // The rest of the load, run after the frame is set and before the window is shown; the window is
  // shown afterwards unless the handler showed it itself.
  std::function<void(Form1&)> LoadHandler;
  // The unload. Without one the user-action list is saved, "Running" set to "False" and the
  // program quits.
  std::function<void(Form1&)> UnloadHandler;

  void Form_Load();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void applyStartFrame();
  void showFrame();

  bool sized_ = false;  // a width and a height were given
  bool unloaded_ = false;
};
