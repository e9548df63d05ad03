#pragma once
// The card editor window "Редактор": the authors' way to find, open, edit, save, create and
// delete the card files of the data folder. It lives only in editor mode, behind the main
// window. The work on cards is cart_editing.h's; this window shows a card in its controls,
// gathers them back into a record and keeps the card list of its search panel.
//
// Positions are pixels of the window's client area; the card frame scrolls 2 px per unit.

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/editor/Form7.h"
#include "main/editor/cart_editing.h"
#include "main/editor/map_colours.h"
#include "main/shell/form1_links.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace html {
class ShellServices;
class torvel_shtml_sc;
}  // namespace html
namespace platform::ui {
class ScrollBar;
}

namespace torvel_editor {

class torvel_cart_adress;

struct Form2Env {
  EditorEnv editing;
  const RubricNames* rubrics = nullptr;  // null: rubrics have no names
  std::string appFolder;                 // the logotypes lie in its "logotypes" folder
  html::ShellServices* shell = nullptr;  // null: no page preview
  std::function<void(const std::string& line)> log;  // notes that nobody is shown
  // Opens a file for Shift/Ctrl/Alt on the list; empty: the desktop's opener.
  std::function<void(const std::string& path)> openFile;
  // Stores the opened entry's index; empty: the user's settings.
  std::function<void(const std::string& index)> storeFileIndex;
  // The tools over the card table. formatPhone empty: the card page's formatter with the city's
  // dialling values, listing rejects in badPhones (null: the directory's list).
  std::function<std::string(const std::string& value, const CartRecord& card)> formatPhone;
  std::vector<std::string>* badPhones = nullptr;
  std::string sqlExportFile;        // empty: the "SqlExportFile" setting
  std::function<double()> seconds;  // a clock in seconds for the render tool; empty: the steady clock
  // The main window's map, for the "Интерфейс" entries and the colour picker's "OK".
  EditorMapSite map;
  // Input boxes and questions; empty: the toolkit's dialogs.
  InputBox inputBox;
  std::function<platform::sys::MsgResult(const platform::sys::MessageBoxRequest&)> ask;
  std::string providerLabel;  // empty: the "ProviderLabel" setting
  Form7Env picker;            // its pickedShape and log default to map's and log
  // The comparison window lists the logotypes afresh on opening; empty: nothing to renew.
  std::function<void()> renewLogoIds;
};

class Form2 : public QMainWindow {
 public:
  static constexpr int kCartFrameLeft = 464;
  static constexpr int kMiscRowHeight = 24;

  explicit Form2(Form2Env env, QWidget* parent = nullptr);
  ~Form2() override;

  bool EditorOpen() const { return editorOpen_; }

  // Members the main window calls.
  void SetGCart(const std::string& sCart);
  void lSearchClick();
  // The card page's "edit" link: the first search or rubric line of the id opens.
  void OpenListedCart(const std::string& cartId);

  void ShowCartInEditor(const CartRecord& card);
  void LoadCartIntoEditor(const std::string& path);
  void BuildCartList(const std::string& mode);
  std::string GetMiscValue(const std::string& key) const;
  std::string ClipboardGetTextSafe() const;
  void ClipboardClearSafe();

  // The commands, as their buttons and menu items run them.
  bool cmdSave();
  void cmdNew();
  void cmdG();
  void cmdAdd();
  void DeleteCart();
  void cmdAddMisc();
  void DeleteMiscRow(int row);  // 1-based
  void PasteMisc();
  void cmdCartPrev();
  void cmdCartNext();
  void OpenSelectedLine(Qt::KeyboardModifiers keys);
  void lListClick(int line);

  // The "Просмотр" tools; each fills (or hides) the tool list lList.
  void mnStat();
  void mnViewTels();
  void mnViewRubricator();
  void mnViewRubStat();
  void mnViewRender();
  void mnViewStreetsList();
  void mnViewAdresses();
  void mnViewClipboard();
  void mnViewHide();
  // Shows the comparison window (one, modeless).
  void mnCartsCompare();
  QWidget* CompareWindow() const { return compare_; }
  // Shows the logotype review window (one, modeless).
  void mnLogotypes();
  QWidget* LogotypesWindow() const { return logotypes_; }
  std::string SqlExportFile() const;
  std::string ProviderLabel() const;
  // "Массовое действие с карточками...": the provider item on the residential buildings.
  void mnMassAction();
  // The "Интерфейс" entries.
  void mnInterfaceMapBackColor();
  void mnInterfaceBuilding21Color();
  void mnInterfaceForest();
  // The colour picker (one, made on first use), shown and searching for the colour.
  void ShowColourPicker(std::uint32_t colour);
  Form7* ColourPicker() const { return picker_; }

  // Views for the program and tests.
  const CartRecord& CurrentCart() const { return current_; }
  const std::string& LastMiscKind() const { return lastMiscKind_; }
  std::vector<MiscRecord>& MiscClipboard() { return miscClipboard_; }
  TagList& Tags() { return tags_; }
  void TagsChanged();  // after a tag edit, the list shows the tag list's lines
  QListWidget* lSearch() const { return lSearch_; }
  QListWidget* lTags() const { return lTags_; }
  QListWidget* lList() const { return lList_; }
  QLabel* lblCount() const { return lblCount_; }
  QCheckBox* chkC() const { return chkC_; }
  QCheckBox* chkG() const { return chkG_; }
  QPushButton* chkFiles() const { return chkFiles_; }
  QLineEdit* tSearch() const { return tSearch_; }
  QLineEdit* tNAME() const { return tNAME_; }
  QLineEdit* tPHOT() const { return tPHOT_; }
  QPlainTextEdit* tABOU() const { return tABOU_; }
  QPushButton* cmdGButton() const { return cmdG_; }
  QPushButton* cmdSaveButton() const { return cmdSave_; }
  QWidget* FrameCart() const { return frameCart_; }
  QWidget* fSearch() const { return fSearch_; }
  platform::ui::ScrollBar* SC1() const { return sc1_; }
  QAction* pasteMiscAction() const { return pasteMisc_; }
  int FileIndex() const { return fileIndex_; }
  const std::vector<std::string>& File1() const { return file1_; }
  struct MiscRow {
    QComboBox* key;
    QComboBox* value;
    QPushButton* remove;
  };
  const std::vector<MiscRow>& miscRows() const { return miscRows_; }
  const std::vector<torvel_cart_adress*>& CartAdress() const { return addresses_; }
  // The record the controls hold now (what a save would take).
  CartRecord TypedCart() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus();
  void buildCardFrame();
  void buildSearchPanel();
  void refreshFile1();
  void openFileEntry(int index);
  int findFileEntry(const std::string& name) const;
  bool saveRecord(const CartRecord& typed);
  // Save, change the record, save again: a refused save leaves card and file as they were.
  void structuralEdit(const std::function<bool(CartRecord&)>& change);
  void wireAddress(torvel_cart_adress* address, int i);
  void applyScrollRange();
  void miscKeyChanged(std::size_t row);
  void miscValueChanged(std::size_t row);
  void say(const std::string& text);
  void enableCardCommands();
  void showToolList(const char* tag, const std::vector<std::string>& lines, bool hideFirst = true);

  Form2Env env_;
  bool editorOpen_ = false;
  CartRecord current_;
  std::string lastMiscKind_;
  TagList tags_;
  std::vector<MiscRecord> miscClipboard_;
  std::vector<std::string> file1_;  // the card folder's files, sorted by name
  int file1Selected_ = -1;
  int fileIndex_ = -1;
  bool showing_ = false;

  QWidget* client_ = nullptr;
  html::torvel_shtml_sc* html_ = nullptr;
  QWidget* htmlPlaceholder_ = nullptr;
  platform::ui::ScrollBar* sc1_ = nullptr;
  QWidget* frameCart_ = nullptr;
  QPushButton *cmdAdd_ = nullptr, *cmdSave_ = nullptr, *cmdNew_ = nullptr, *cmdG_ = nullptr;
  QLineEdit *tNAME_ = nullptr, *tSORT_ = nullptr, *tWEBB_ = nullptr, *tMAIL_ = nullptr, *tEMPL_ = nullptr,
            *tTAG3_ = nullptr, *tPHOT_ = nullptr;
  QPlainTextEdit* tABOU_ = nullptr;
  QLabel* iLogo_ = nullptr;
  QListWidget* lTags_ = nullptr;
  QPushButton *cmdTagUp_ = nullptr, *cmdTagDown_ = nullptr, *cmdTagAdd_ = nullptr, *cmdTagDel_ = nullptr;
  QPushButton* cmdAddMisc_ = nullptr;
  std::vector<MiscRow> miscRows_;
  std::vector<torvel_cart_adress*> addresses_;
  QWidget* addressTemplateTop_ = nullptr;  // marks where the first address stands
  QPushButton* chkFiles_ = nullptr;
  QPushButton *cmdCartPrev_ = nullptr, *cmdCartNext_ = nullptr;
  QWidget* fSearch_ = nullptr;
  QLineEdit* tSearch_ = nullptr;
  QLabel* lblCount_ = nullptr;
  QCheckBox *chkC_ = nullptr, *chkG_ = nullptr;
  QListWidget* lSearch_ = nullptr;
  QListWidget* lList_ = nullptr;
  QAction* pasteMisc_ = nullptr;
  QAction* deleteCart_ = nullptr;
  QPointer<QWidget> compare_;
  QPointer<QWidget> logotypes_;
  QPointer<Form7> picker_;
};

// The main window's link to the editor: open while the window is loaded.
class Form2Link final : public CardEditorLink {
 public:
  explicit Form2Link(Form2* form = nullptr) : form_(form) {}
  // The main window is made before the cards are read, the editor after: it joins later.
  void Attach(Form2* form) { form_ = form; }
  bool EditorOpen() const override;
  void Unload() override;
  std::vector<std::string> SearchEntries() const override;
  void OpenSearchEntry(int index) override;
  // A building clicked on the map: its card's caption ("G" and five digits) goes to the editor.
  void SetGCart(const std::string& cardId) override;
  // A colour picked on the map: the picker shows it.
  void FindColor(std::uint32_t colour) override;

 private:
  QPointer<Form2> form_;  // null once the window is gone
};

}  // namespace torvel_editor
