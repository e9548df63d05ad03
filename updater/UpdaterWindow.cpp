/*
 * Puts the update run's messages on screen and passes the user's clicks back. The run calls in
 * through SetCaption, EnableStart, ShowListText, OpenStatusWindow and End, while the start button
 * goes to the run given to attach; until then clicks on it, Timer1's ticks and OpenStatusWindow do
 * nothing. Closing asks closeRefused first, and the program's end is reported through onEnd.
 */
#include "updater/UpdaterWindow.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <iostream>

#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"
#include "platform/ui/resources.h"

namespace {

QPushButton* button(QWidget* parent, const char* utf8, int x, int y) {
  auto* b = new QPushButton(QString::fromUtf8(utf8), parent);
  b->setGeometry(x, y, 154, 36);
  b->setFont(QFont("Tahoma", 11));
  return b;
}

// The row's logo for the Internet server: a plain globe, drawn rather than shipped.
QPixmap internetLogo() {
  QPixmap logo(48, 48);
  // A new pixmap has undefined content, so it is cleared before drawing.
  logo.fill(Qt::transparent);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 90, 160), 2));
  p.setBrush(QColor(120, 170, 230));
  p.drawEllipse(6, 6, 36, 36);
  p.drawLine(6, 24, 42, 24);
  // Same centre as the globe, (24, 24), but 16 wide instead of 36: it reads as a pair of
  // meridians.
  p.drawEllipse(16, 6, 16, 36);
  return logo;
}

}  // namespace

UpdaterWindow::UpdaterWindow(platform::ui::Scheduler& scheduler, bool unattended, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Timer1(scheduler, 100),
      scheduler_(scheduler),
      unattended_(unattended) {
  setWindowTitle(QString::fromUtf8("Обновление справочника Тальвинска"));
  setWindowIcon(QIcon(platform::ui::resourcePath(platform::ui::ResourceKind::Icon, "MAIN")));
  setFixedSize(611, 163);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(212, 208, 200));
  setPalette(p);
  UpdateServers0 = new torvel_update_list(this);
  UpdateServers0->move(32, 32);
  cmdClose = button(this, "Закрыть", 267, 103);
  // The right edge is 434 + 154 = 588, which leaves 23 pixels to the window's edge; SetCaption
  // keeps that gap when the width changes.
  cmdStart = button(this, "Начать обновление", 434, 103);
  cmdStart->setEnabled(false);
  // The button does not close the window itself; it reports code 0 through End. An unset
  // closeRefused counts as permission.
  connect(cmdClose, &QPushButton::clicked, this, [this] {
    if (!(closeRefused && closeRefused())) End(0);
  });
  connect(cmdStart, &QPushButton::clicked, this, [this] {
    if (run_) run_->cmdStart_Click();
  });
  txtUpdateFileContent = new QPlainTextEdit(this);
  txtUpdateFileContent->setReadOnly(true);
  txtUpdateFileContent->hide();
  lstFiles = new QListWidget(this);
  lstFiles->hide();
  // The list is rebuilt from nothing on each tick, so it needs no matching of rows to records.
  Timer1.onTick = [this] {
    if (!run_) return;
    const auto& records = run_->UpdateFiles();
    lstFiles->clear();
    for (const updater::UpdateFileRecord& r : records) lstFiles->addItem(platform::text::toQString(FileLine(r)));
  };
}

std::string UpdaterWindow::FileLine(const updater::UpdateFileRecord& record) {
  return std::to_string(record.State) + " " + std::to_string(record.Started) + " " + record.Path;
}

UpdaterWindow::~UpdaterWindow() = default;

void UpdaterWindow::FillRow(const std::string& base) {
  UpdateServers0->SetListElement(platform::text::fromUtf8("Интернет"), base, internetLogo());
}

void UpdaterWindow::SetCaption(const std::string& cp1251) {
  UpdateServers0->SetCaption(cp1251);
  // A transfer's progress repeats its caption at every block: the log gets each one once.
  if (unattended_ && cp1251 != printed_) {
    std::cout << platform::text::toUtf8(cp1251) << std::endl;
    printed_ = cp1251;
  }
  // The window grows with a caption that would be cut at its edge; the buttons keep their place
  // at the right.
  constexpr int kBaseWidth = 611, kRowLeft = 32;
  constexpr int kRightMargin = kBaseWidth - kRowLeft - torvel_update_list::kWidth;
  // At the row's base width the sum is exactly 611; a row 100 pixels wider gives 711 and moves
  // both buttons right by 100. A narrower row afterwards makes the shift negative and brings them
  // back.
  const int width = std::max(kBaseWidth, kRowLeft + UpdateServers0->width() + kRightMargin);
  if (width != this->width()) {
    const int shift = width - this->width();
    setFixedSize(width, height());
    for (QPushButton* b : {cmdClose, cmdStart}) b->move(b->x() + shift, b->y());
  }
  // repaint draws at once, so the caption appears even if the caller does not return to the event
  // loop soon.
  if (isVisible()) repaint();
}

void UpdaterWindow::ShowListText(const std::string& cp1251) {
  txtUpdateFileContent->setPlainText(platform::text::toQString(cp1251));
}

void UpdaterWindow::EnableStart(bool on) { cmdStart->setEnabled(on); }

void UpdaterWindow::OpenStatusWindow() {
  // One status window per update window: later calls keep the first. It refers to the run's
  // records, so they must outlive it.
  if (!run_ || status_) return;
  status_ = std::make_unique<UpdaterStatusWindow>(run_->UpdateFiles(), scheduler_);
  status_->show();
}

// Closing by the title bar obeys the same refusal as the button, but an accepted close does not
// call End.
void UpdaterWindow::closeEvent(QCloseEvent* event) {
  if (closeRefused && closeRefused()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void UpdaterWindow::End(int code) {
  if (onEnd) onEnd(code);
}
