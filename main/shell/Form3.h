#pragma once
// The log window: the lines of a run in log mode, shown outside kiosk mode. It starts at the lower
// left of the screen, on top of other windows and above the main window once that shows; its menu
// explains why it appeared and switches the on-top flag.

#include <QMainWindow>

#include <string>

class QAction;
class QListWidget;

class Form3 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form3(QWidget* parent = nullptr);

  // Places the window, turns on-top on once; start-up then shows it.
  void Form_Load();
  // Adds the line at the end of the list; beyond kMaxLines the oldest leaves. The newest line is
  // selected and in view once the event loop turns.
  void AddLine(const std::string& line);
  static constexpr int kMaxLines = 5000;

  void mnHelp_Click();
  void mnServiceOnTop_Click();

  // The help message, system text; `logFolder` is where the log files lie.
  static std::string HelpText(const std::string& logFolder);

  QListWidget* lLog = nullptr;
  QAction* mnHelp = nullptr;
  QAction* mnServiceOnTop = nullptr;
  bool OnTop() const { return onTop_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool onTop_ = false;
  bool selectPending_ = false;
};
