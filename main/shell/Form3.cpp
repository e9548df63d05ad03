#include "main/shell/Form3.h"

#include "main/shell/mdlMisc_window.h"
#include "main/shell/program_identity.h"
#include "main/shell/torvel_main.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/messagebox.h"
#include "platform/text/cp1251.h"
#include "platform/text/qstring.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace {

namespace text = platform::text;

constexpr int kWidth = 686;
constexpr int kHeight = 297;
constexpr int kScreenMargin = 100;  // from the screen's left and bottom edges, clear of the task bar
constexpr double kFontPoints = 8.25;
const QColor kTextColour(0x40, 0x40, 0x40);

QString ui(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

Form3::Form3(QWidget* parent) : QMainWindow(parent) {
  // A tool window of fixed size with no minimise or maximise button.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle("Log");
  setFixedSize(kWidth, kHeight);

  mnHelp = menuBar()->addAction(ui("Для чего это окно?"));
  connect(mnHelp, &QAction::triggered, this, &Form3::mnHelp_Click);
  QMenu* mnSerive = menuBar()->addMenu(ui("Сервис"));
  mnServiceOnTop = mnSerive->addAction(ui("Поверх всех окон"));
  mnServiceOnTop->setCheckable(true);
  connect(mnServiceOnTop, &QAction::triggered, this, &Form3::mnServiceOnTop_Click);

  auto* client = new QWidget(this);
  setCentralWidget(client);
  lLog = new QListWidget(client);
  // Every line is one text line of the same font: the list need not measure each one, which would
  // make every added line cost more than the one before.
  lLog->setUniformItemSizes(true);
  client->installEventFilter(this);
  lLog->setFont(platform::gfx::makeFont("Lucida Console", kFontPoints));
  QPalette palette = lLog->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  palette.setColor(QPalette::Text, kTextColour);
  lLog->setPalette(palette);
}

void Form3::Form_Load() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenHeight = screen ? screen->geometry().height() : kHeight + 2 * kScreenMargin;
  move(kScreenMargin, screenHeight - kHeight - kScreenMargin);
  // Shown as it is, not minimised: a tool window has no taskbar entry to come back from, and a
  // bare X server has no window manager to restore it.
  mnServiceOnTop_Click();
}

void Form3::AddLine(const std::string& line) {
  // The view holds the newest lines only; the log file keeps them all.
  if (lLog->count() >= kMaxLines) delete lLog->takeItem(0);
  lLog->addItem(text::toQString(line));
  // Selecting a row lays the whole list out again, so the newest line is selected and scrolled
  // to once per turn of the event loop, however many lines came meanwhile.
  if (selectPending_) return;
  selectPending_ = true;
  QTimer::singleShot(0, this, [this] {
    selectPending_ = false;
    lLog->setCurrentRow(lLog->count() - 1);
    lLog->scrollToBottom();
  });
}

std::string Form3::HelpText(const std::string& logFolder) {
  const std::string twoBreaks = "\r\n\r\n";
  return text::fromUtf8(
             "Данное окно \"Log\" появляется всякий раз когда работа Справочника не была завершена должным "
             "образом. Последовательность событий не только отражается в виде списка здесь, но и сохраняется "
             "на диск компьютера в папку: ") +
         twoBreaks + "\t" + logFolder + twoBreaks +
         text::fromUtf8(
             "Если потребуется прикрепите файл 'log дата.txt' к сообщению об ошибке направляемому на "
             "электронный адрес разработчика ") +
         text::fromUtf8(torvel_main::kDeveloperEmail) + twoBreaks +
         text::fromUtf8("Включить отображение этого окна можно указать в параметрах запуска ") +
         text::fromUtf8(torvel_main::kPublishedName) + text::fromUtf8(" ключ '-log'");
}

void Form3::mnHelp_Click() {
  platform::sys::MessageBoxRequest request;
  request.text = HelpText(torvel_main::State().AppFolder + "log/");
  request.icon = platform::sys::MsgIcon::Information;
  platform::sys::messageBox(request, this);
}

void Form3::mnServiceOnTop_Click() {
  onTop_ = !onTop_;
  mnServiceOnTop->setChecked(onTop_);
  mdlMisc::SetTopMost(this, onTop_);
}

bool Form3::eventFilter(QObject* watched, QEvent* event) {
  // One pixel beyond each edge of the client area, so that the list's own border does not show.
  if (watched == centralWidget() && event->type() == QEvent::Resize) {
    const QWidget* client = centralWidget();
    lLog->setGeometry(-1, -1, client->width() + 2, client->height() + 2);
  }
  return QMainWindow::eventFilter(watched, event);
}
