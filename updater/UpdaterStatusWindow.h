#pragma once
// On a developer machine: one line per download record of the run, refreshed every 300 ms. It only
// reads the records.

#include <QListWidget>
#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/scheduler.h"
#include "updater/UpdateRun.h"

namespace mdlStrings {
// The text followed by blanks up to `width` characters; a longer text comes back unchanged.
std::string PadRight(std::string_view text, std::size_t width);
}  // namespace mdlStrings

class UpdaterStatusWindow : public QWidget {
 public:
  UpdaterStatusWindow(const std::vector<updater::UpdateFileRecord>& records, platform::ui::Scheduler& scheduler,
                      QWidget* parent = nullptr);

  static std::string StatusLine(const updater::UpdateFileRecord& r);

  QListWidget* l;
  // How many lines the refreshes have rewritten so far.
  std::size_t rewrites() const { return rewrites_; }

 private:
  void refresh();

  const std::vector<updater::UpdateFileRecord>& records_;
  platform::ui::Timer t;
  std::size_t rewrites_ = 0;
};
