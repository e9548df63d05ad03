#pragma once
// What the main window's load and unload ask of the window hooks and the one-time hint. The
// defaults do nothing; the program uses QtWindowServices, which installs the real hooks
// (main/shell/mdlHook.h) and loads the hint window Form9.

class Form1;

class WindowServices {
 public:
  virtual ~WindowServices() = default;
  virtual void HookForm(Form1&) {}    // load step 3: minimum size, wheel routing
  virtual void HookMap(Form1&) {}     // load step 25: the map window's wheel
  virtual void UnhookForm(Form1&) {}  // unload
  virtual void UnhookMap(Form1&) {}
  virtual void LoadHint(Form1&) {}    // load step 27: Form9
};

class QtWindowServices : public WindowServices {
 public:
  void HookForm(Form1&) override;
  void HookMap(Form1&) override;
  void UnhookForm(Form1&) override;
  void UnhookMap(Form1&) override;
  void LoadHint(Form1&) override;
};
