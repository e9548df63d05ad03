#pragma once
// What the main window's load asks of the window hooks and the one-time hint. The defaults do
// nothing.

class Form1;

class WindowServices {
 public:
  virtual ~WindowServices() = default;
  virtual void HookForm(Form1&) {}  // load step 3: route the window's messages
  virtual void HookMap(Form1&) {}   // load step 25: the map window's wheel
  virtual void LoadHint(Form1&) {}  // load step 27: Form9
};
