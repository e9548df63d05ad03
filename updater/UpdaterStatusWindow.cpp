/*
 * Shows the download records as padded text rows in a list that a timer keeps up to date. The
 * constructor writes a row per record, then each tick calls refresh, which formats the records
 * again through StatusLine and touches just the rows whose text differs. The vector is held by
 * reference, so it must outlive the window.
 */
#include "updater/UpdaterStatusWindow.h"

#include "platform/text/qstring.h"

namespace mdlStrings {

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace mdlStrings

namespace {
// How often the lines follow the records.
constexpr int kRefreshMs = 300;
}  // namespace

UpdaterStatusWindow::UpdaterStatusWindow(const std::vector<updater::UpdateFileRecord>& records,
                                         platform::ui::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      records_(records),
      t(scheduler, kRefreshMs) {
  setWindowTitle("updater status");
  setFixedSize(539, 474);
  l = new QListWidget(this);
  l->setGeometry(0, 0, 539, 474);
  l->setFont(QFont("Lucida Console", 8));
  l->setStyleSheet("background: white");
  for (const auto& r : records_) l->addItem(platform::text::toQString(StatusLine(r)));
  t.onTick = [this] { refresh(); };
  t.setEnabled(true);
}

// Columns start at 0, 30, 38 and 46; a 40-character path moves the later ones ten places right.
std::string UpdaterStatusWindow::StatusLine(const updater::UpdateFileRecord& r) {
  using mdlStrings::PadRight;
  return PadRight(r.Path, 30) + PadRight(std::to_string(r.BytesRead), 8) + PadRight(std::to_string(r.Size), 8) +
         PadRight(std::to_string(r.State), 4);
}

void UpdaterStatusWindow::refresh() {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const QString line = platform::text::toQString(StatusLine(records_[i]));
    // Records appended since the last tick get a new row, which does not count as a rewrite.
    if (static_cast<int>(i) >= l->count()) {
      l->addItem(line);
      continue;
    }
    QListWidgetItem* item = l->item(static_cast<int>(i));
    if (item->text() == line) continue;
    item->setText(line);
    ++rewrites_;
  }
}
