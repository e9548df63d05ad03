#pragma once
// The card comparison window: walks a folder of card files (as a rule the saved-card copies of
// "carts-new") and shows each beside the card of the same name in the card folder, both as card
// pages. From here the author deletes the copies identical to their card, deletes or opens one.
// The work on files is compare_carts.h's.

#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

#include "main/editor/cart_editing.h"

class QComboBox;
class QFileSystemModel;
class QListWidget;
class QPlainTextEdit;
class QTreeView;

namespace html {
class ShellServices;
class torvel_shtml_sc;
}  // namespace html

namespace torvel_editor {

struct Form5Env {
  EditorEnv editing;                       // card folder, reader, messages, the fatal path
  html::ShellServices* shell = nullptr;    // null: no page views (txtHtml still filled)
  std::string startFolder;                 // empty: the "CompareFolder" setting
  std::function<void(const std::string& path)> openFile;  // empty: the desktop's opener
  // Lists the logotypes afresh, as start-up does, before the first card is read: a logotype added
  // meanwhile shows in the pages compared.
  std::function<void()> renewLogoIds;
};

class Form5 : public QMainWindow {
 public:
  explicit Form5(Form5Env env, QWidget* parent = nullptr);
  ~Form5() override;

  // The listed folder; the file list shows its "*.txt" files.
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  void FileClick(int row);

  void mnCartsRemoveSame();
  void mnCartsDelete();
  void mnCartsOpenSelected();
  void mnHTMLCopy();

  QListWidget* Files() const { return files_; }
  QPlainTextEdit* txtHtml() const { return txtHtml_; }
  // The page texts the two views show now ("" for an empty view).
  const std::string& LeftPage() const { return leftPage_; }
  const std::string& RightPage() const { return rightPage_; }
  // The counterpart's page source as txtHtml holds it, CR LF kept (the text box shows bare LF).
  const std::string& PageSource() const { return source_; }
  std::string StartFolder() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshFiles(int select);
  void show(html::torvel_shtml_sc* view, std::string& shown, const std::string& page);
  std::string selectedPath() const;

  Form5Env env_;
  std::string folder_;
  std::vector<std::string> names_;
  std::string leftPage_, rightPage_, source_;
  QComboBox* drives_ = nullptr;
  QTreeView* dirs_ = nullptr;
  QFileSystemModel* dirModel_ = nullptr;
  QListWidget* files_ = nullptr;
  html::torvel_shtml_sc* html1_ = nullptr;
  html::torvel_shtml_sc* html2_ = nullptr;
  QPlainTextEdit* txtHtml_ = nullptr;
};

}  // namespace torvel_editor
