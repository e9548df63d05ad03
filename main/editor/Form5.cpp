/*
 * Lists the card files of one folder and, on a click, renders the chosen file and its namesake in
 * the card folder as two pages side by side. SetFolder stores the folder and refills the list
 * through refreshFiles; a list click goes to FileClick, which loads both records and hands their
 * pages to the views. The delete commands pass the folders to the comparison functions and then
 * list the folder again, since the disk decides what is shown. The commands depend on names_ and
 * the list widget having the same rows in the same order.
 */
#include "main/editor/Form5.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTreeView>

#include <filesystem>

#include "main/editor/compare_carts.h"
#include "main/editor/torvel_cart_adress.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/settings/store.h"
#include "platform/sys/path.h"
#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"

namespace torvel_editor {

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Uses the error_code overload, so a missing or unreadable path gives false instead of an
// exception.
bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::sys::nativePath(path), error);
}

}  // namespace

// SetFolder runs last because it needs the model, the tree and the file list to exist. The page
// views are made only when there is a shell, so later code must test html1_ and html2_ for null.
Form5::Form5(Form5Env env, QWidget* parent) : QMainWindow(parent), env_(std::move(env)) {
  // Reads env_, not env: the initialiser has already moved the parameter's contents away.
  if (env_.renewLogoIds) env_.renewLogoIds();
  auto* client = new QWidget(this);
  setCentralWidget(client);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, QColor(218, 234, 232));
  client->setPalette(palette);
  client->setAutoFillBackground(true);

  drives_ = new QComboBox(client);
  drives_->setGeometry(8, 6, 242, 24);
  drives_->addItem("/");  // one root on this platform
  dirModel_ = new QFileSystemModel(this);
  dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  dirModel_->setRootPath("/");
  dirs_ = new QTreeView(client);
  dirs_->setModel(dirModel_);
  // Column 0 holds the folder name; hiding the rest leaves a plain folder tree.
  for (int column = 1; column < dirModel_->columnCount(); ++column) dirs_->hideColumn(column);
  dirs_->header()->hide();
  dirs_->setGeometry(8, 31, 242, 258);
  connect(dirs_, &QTreeView::clicked, this,
          [this](const QModelIndex& index) { SetFolder(platform::text::fromUtf8(dirModel_->filePath(index).toStdString())); });
  files_ = new QListWidget(client);
  files_->setGeometry(7, 289, 244, 400);
  connect(files_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { FileClick(files_->row(item)); });
  if (env_.shell) {
    html1_ = new html::torvel_shtml_sc(*env_.shell, client);
    html1_->setGeometry(260, 0, 437, 600);
    html2_ = new html::torvel_shtml_sc(*env_.shell, client);
    html2_->setGeometry(700, 0, 437, 600);
  }
  txtHtml_ = new QPlainTextEdit(client);
  txtHtml_->setGeometry(5, 742, 1382, 280);
  txtHtml_->hide();

  QMenu* menu = menuBar()->addMenu(q("Карточки"));
  connect(menu->addAction(q("Удалить одинаковые...")), &QAction::triggered, this, [this] { mnCartsRemoveSame(); });
  connect(menu->addAction(q("Удалить выбранную...")), &QAction::triggered, this, [this] { mnCartsDelete(); });
  connect(menu->addAction(q("Открыть выбранную")), &QAction::triggered, this, [this] { mnCartsOpenSelected(); });
  connect(menu->addAction(q("Скопировать HTML код")), &QAction::triggered, this, [this] { mnHTMLCopy(); });

  SetFolder(StartFolder());
}

Form5::~Form5() = default;

// The first source that applies wins: the folder given in the environment, then the stored
// setting, then the carts-new folder as the setting's default.
std::string Form5::StartFolder() const {
  if (!env_.startFolder.empty()) return env_.startFolder;
  return platform::settings::Store::user().getSetting("torvel2009_development", "values", "CompareFolder",
                                                      CartsNewFolder(env_.editing));
}

// A folder the model can't find leaves the tree's selection alone, but the file list still follows
// folder_. Setting the tree's current index doesn't emit clicked, so this can't call itself again
// through the connection.
void Form5::SetFolder(const std::string& folder) {
  folder_ = folder;
  const QModelIndex index = dirModel_->index(QString::fromStdString(platform::sys::nativePath(folder)));
  if (index.isValid()) dirs_->setCurrentIndex(index);
  refreshFiles(-1);
}

// Rebuilds names_ and the rows together, which keeps a row number valid as an index into names_. A
// select outside the new list, such as 2 when two files remain, leaves no row current. Selecting a
// row here doesn't load it, because FileClick hangs on itemClicked; the views keep their pages
// until the next click.
void Form5::refreshFiles(int select) {
  names_ = ListCardFiles(folder_);
  files_->clear();
  for (const std::string& name : names_) files_->addItem(ToQ(name));
  if (select >= 0 && select < files_->count()) files_->setCurrentRow(select);
}

// Gives an empty string when no row is current; callers take that as nothing to do.
std::string Form5::selectedPath() const {
  const int row = files_->currentRow();
  if (row < 0 || row >= static_cast<int>(names_.size())) return {};
  return mdlFileSystem::WithTrailingBackslash(folder_) + names_[static_cast<std::size_t>(row)];
}

// The page text is recorded even without a view, so LeftPage and RightPage answer the same with or
// without a shell.
void Form5::show(html::torvel_shtml_sc* view, std::string& shown, const std::string& page) {
  shown = page;
  if (view) view->LoadHTML(page, true, 0, 0);
}

// Sets the current row itself, so a direct call selects the file just as a mouse click does, and
// the delete and open commands then act on it.
void Form5::FileClick(int row) {
  if (row < 0 || row >= static_cast<int>(names_.size())) return;
  files_->setCurrentRow(row);
  const std::string name = names_[static_cast<std::size_t>(row)];
  const std::string path = mdlFileSystem::WithTrailingBackslash(folder_) + name;
  if (!isFile(path)) {  // gone since the list was made
    show(html1_, leftPage_, "");
    show(html2_, rightPage_, "");
    return;
  }
  const std::optional<CartRecord> left = LoadCart(env_.editing, path);
  if (!left) return;  // broken card: the fatal path runs
  show(html1_, leftPage_, left->PageHtml);
  const std::string counterpart = mdlFileSystem::WithTrailingBackslash(CartFolder(env_.editing)) + name;
  // With no card of that name the right side is blanked, so a page from an earlier click isn't
  // taken for the counterpart.
  if (!isFile(counterpart)) {
    show(html2_, rightPage_, "");
    return;
  }
  const std::optional<CartRecord> right = LoadCart(env_.editing, counterpart);
  if (!right) return;
  source_ = PageSourceWithBreaks(right->PageHtml);
  txtHtml_->setPlainText(ToQ(source_));
  show(html2_, rightPage_, right->PageHtml);
}

// The returned callbacks hold the form's pointer and a reference to its editing environment, so
// the result must not outlive the form. Both callers use it only as an argument of a single call.
static CompareEnv Form5Compare(Form5* form, const EditorEnv& editing) {
  CompareEnv env;
  env.caption = [form](const std::string& caption) { form->setWindowTitle(ToQ(caption)); };
  env.message = [&editing](const std::string& text) {
    if (editing.message)
      editing.message(platform::sys::MessageBoxRequest{text, {}, platform::sys::MsgButtons::Ok, platform::sys::MsgIcon::Information});
  };
  // Lets the window repaint and take input while a long run over the files is under way.
  env.pendingEvents = [] { QApplication::processEvents(); };
  return env;
}

// The work goes by the folders, not by the selection. The first refresh brings the list up to date
// with the disk and the second drops the rows of deleted files.
void Form5::mnCartsRemoveSame() {
  refreshFiles(-1);
  RemoveIdentical(folder_, CartFolder(env_.editing), Form5Compare(this, env_.editing));
  refreshFiles(-1);
}

// The row passed is an index into names_, or -1 with nothing selected. The call's result says
// which row to select once the folder is listed again.
void Form5::mnCartsDelete() {
  const ListAfterDelete after =
      DeleteListed(folder_, CartFolder(env_.editing), names_, files_->currentRow(), Form5Compare(this, env_.editing));
  refreshFiles(after.selected);
}

void Form5::mnCartsOpenSelected() {
  const std::string path = selectedPath();
  if (path.empty()) return;
  if (env_.openFile)
    env_.openFile(path);
  else
    platform::sys::shellOpen(platform::sys::ShellRequest{path, {}, {}});
}

// Copies source_ rather than the text box's content. It holds the last counterpart that loaded; a
// click on a file without one doesn't change it.
void Form5::mnHTMLCopy() {
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(ToQ(source_));
}

// The right view stays against the right edge: an area 1137 wide puts it at 1137 - 437 = 700, its
// place at construction. The file list takes the height below its own top, and the clamp keeps a
// very low window from giving it a negative height.
void Form5::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize area = centralWidget()->size();
  if (html1_) html1_->resize(437, area.height());
  if (html2_) html2_->setGeometry(area.width() - 437, 0, 437, area.height());
  files_->resize(244, std::max(0, area.height() - files_->y()));
}

}  // namespace torvel_editor
