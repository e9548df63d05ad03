/*
 * Runs the card editor window: a card is loaded into a scrollable form, edited, and written back,
 * with a search list, side lists and reports over the whole card table around it. One record,
 * current_, holds the open card; ShowCartInEditor turns a record into widgets, and TypedCart turns
 * the widgets back into a record. Additions and removals of addresses, offices, contacts and misc
 * rows go through structuralEdit, which saves the typed text, changes a copy, saves again and
 * rebuilds the form. Opening a card starts from a line of the search list, is resolved to an index
 * in the sorted file list file1_, and ends in LoadCartIntoEditor. The link class at the end lets
 * other windows drive the editor through a form pointer that may be null.
 */
#include "main/editor/Form2.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "main/cards/format_phone.h"
#include "main/editor/editor_tools.h"
#include "main/editor/Form5.h"
#include "main/editor/Form6.h"
#include "main/editor/mass_action.h"
#include "main/editor/torvel_cart_adress.h"
#include "main/shell/mdlMisc_window.h"
#include "platform/sys/atomic_file.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/settings/store.h"
#include "platform/sys/path.h"
#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"
#include "platform/ui/repaint_lock.h"
#include "platform/ui/scroll_bar.h"

namespace torvel_editor {

namespace {

using platform::text::equalsNoCase;

// The card frame and each address block use this same colour, so the blocks blend into the form.
const QColor kFrameColour(218, 234, 232);
constexpr int kBoxLeft = 128;
constexpr int kBoxWidth = 420;
constexpr int kBoxHeight = 24;
constexpr int kAboutHeight = 68;
// The description box grows to this height while it has the focus and covers the fields below it;
// eventFilter switches between the two heights.
constexpr int kAboutFocusedHeight = 500;
constexpr int kTagsHeight = 68;
// Height of the tag list while a rubric is being chosen; TagsChanged returns it to the smaller one
// in normal mode.
constexpr int kTagsChoosingHeight = 388;
constexpr int kGap = 6;
// Marks lList_ as holding rubric usage. lListClick compares the list's "tag" property with it,
// since the same widget also shows reports whose lines must not react to a click.
const char* const kRubricUsageTag = "mnViewRubStat_Click";

// Literals here are UTF-8, so one that is compared with or joined to record text must be converted
// first. A raw Cyrillic literal would not match a key read from a box with FromQ.
std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// Gives the first free pixel row under a widget, one more than QRect::bottom() would. A box at 368
// with height 24 gives 392.
int bottomOf(const QWidget* w) { return w->y() + w->height(); }

// A child widget does not fill its own background by default, so setting the palette colour alone
// would show nothing; the auto-fill flag makes it visible.
void paint(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: an empty one matches at every position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// The order of the build steps matters. enableCardCommands touches buttons from the card frame and
// actions from the menus, so both must exist, and BuildCartList reads the search box and both
// check boxes. The file list is read before any line can be clicked, because opening a card looks
// its name up there.
Form2::Form2(Form2Env env, QWidget* parent) : QMainWindow(parent), env_(std::move(env)) {
  setWindowTitle(q("Редактор"));
  setFont(QFont("Tahoma", 9));
  client_ = new QWidget(this);
  setCentralWidget(client_);
  paint(client_, kFrameColour);
  editorOpen_ = true;

  // Without a shell there is no page preview, so html_ has to be tested before each use.
  if (env_.shell) {
    html_ = new html::torvel_shtml_sc(*env_.shell, client_);
    html_->setGeometry(0, 0, 437, 600);
  }
  sc1_ = new platform::ui::ScrollBar(Qt::Vertical, client_);
  sc1_->setGeometry(444, 0, 19, 600);
  sc1_->setMinimum(0);
  // One scroll step moves the frame by two pixels: a value of 100 puts its top 200 pixels above
  // the top of the bar. Any change to this factor has to agree with the range that
  // applyScrollRange sets.
  sc1_->onChange = [this](int value) { frameCart_->move(kCartFrameLeft, sc1_->y() - 2 * value); };

  buildCardFrame();
  buildSearchPanel();
  buildMenus();
  enableCardCommands();
  resize(1480, 760);

  refreshFile1();
  fSearch_->raise();
  BuildCartList("");
}

Form2::~Form2() = default;

// Creates the fixed part of the form once. Misc rows and address blocks vary from card to card, so
// ShowCartInEditor creates those below the photo field on each show.
void Form2::buildCardFrame() {
  frameCart_ = new QWidget(client_);
  paint(frameCart_, kFrameColour);
  frameCart_->setGeometry(kCartFrameLeft, 0, 1000, 600);
  // The handler parameter is generic so that each button can pass its own lambda. The connection
  // uses the form as context, so it ends with the form.
  const auto button = [this](const char* text, int x, int y, int w, auto handler) {
    auto* b = new QPushButton(q(text), frameCart_);
    b->setGeometry(x, y, w, 28);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  cmdAdd_ = button("добавить адрес", kBoxLeft, 4, 136, [this] { cmdAdd(); });
  cmdSave_ = button("сохранить карточку", kBoxLeft + 140, 4, 136, [this] { cmdSave(); });
  cmdNew_ = button("новая CH карточка", kBoxLeft + 280, 4, 136, [this] { cmdNew(); });
  cmdG_ = button("не выбрано", kBoxLeft + 420, 4, 136, [this] { cmdG(); });

  // A null caption makes a field without a label, as for the sort key under the name.
  const auto box = [this](const char* caption, int top) {
    auto* edit = new QLineEdit(frameCart_);
    edit->setGeometry(kBoxLeft, top, kBoxWidth, kBoxHeight);
    if (caption) {
      auto* l = new QLabel(q(caption), frameCart_);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      l->setGeometry(4, top, kBoxLeft - 8, kBoxHeight);
    }
    return edit;
  };
  tNAME_ = box("Название", 40);
  tSORT_ = box(nullptr, 70);
  iLogo_ = new QLabel(frameCart_);
  iLogo_->setGeometry(kBoxLeft + kBoxWidth + 8, 40, 70, 70);
  iLogo_->setScaledContents(true);

  lTags_ = new QListWidget(frameCart_);
  lTags_->setGeometry(kBoxLeft, 100, kBoxWidth, kTagsHeight);
  // In the choosing modes the list shows rubrics instead of the card's tags, and a click on a row
  // is the choice itself.
  connect(lTags_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (tags_.mode() == TagList::Mode::Normal) return;  // a plain click only selects
    tags_.Click(lTags_->row(item), current_, *env_.rubrics);
    TagsChanged();
  });
  const int tagButtons = kBoxLeft + kBoxWidth + 8;
  cmdTagAdd_ = button("добавить тег", tagButtons, 114, 110, [this] {
    tags_.BeginAdd(*env_.rubrics);
    TagsChanged();
  });
  // The list widget keeps its own current row and tags_ keeps another, so the row is copied across
  // before each delete or move. The edits work on current_, which TypedCart takes as its starting
  // point, so what they change there goes into the next save.
  cmdTagDel_ = button("удалить тег", tagButtons, 144, 110, [this] {
    tags_.Select(lTags_->currentRow());
    tags_.Delete(current_);
    TagsChanged();
  });
  cmdTagUp_ = button("^", tagButtons + 114, 114, 28, [this] {
    tags_.Select(lTags_->currentRow());
    tags_.Up(current_, *env_.rubrics);
    TagsChanged();
  });
  cmdTagDown_ = button("v", tagButtons + 114, 144, 28, [this] {
    tags_.Select(lTags_->currentRow());
    tags_.Down(current_, *env_.rubrics);
    TagsChanged();
  });

  tABOU_ = new QPlainTextEdit(frameCart_);
  tABOU_->setGeometry(kBoxLeft, 174, kBoxWidth, kAboutHeight);
  // Focus changes of a plain text box emit no signal, so the form watches its events to grow and
  // shrink it.
  tABOU_->installEventFilter(this);
  auto* aboutLabel = new QLabel(q("О предприятии"), frameCart_);
  aboutLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  aboutLabel->setGeometry(4, 174, kBoxLeft - 8, kBoxHeight);
  tWEBB_ = box("Web", 248);
  tMAIL_ = box("eMail", 278);
  tEMPL_ = box("Employers", 308);
  tTAG3_ = box("Free tags", 338);
  tPHOT_ = box("Photo", 368);
  cmdAddMisc_ = button("добавить misc", kBoxLeft + kBoxWidth + 8, 366, 110, [this] { cmdAddMisc(); });
  tABOU_->raise();
}

// The search panel and lList_ share one rectangle over the card, so whichever was raised last
// covers the other.
void Form2::buildSearchPanel() {
  chkFiles_ = new QPushButton(q("Карточки"), client_);
  chkFiles_->setCheckable(true);
  chkFiles_->setChecked(true);
  chkFiles_->setGeometry(1180, 4, 100, 26);
  cmdCartPrev_ = new QPushButton(q("◄"), client_);
  cmdCartPrev_->setGeometry(1285, 4, 30, 26);
  cmdCartNext_ = new QPushButton(q("►"), client_);
  cmdCartNext_->setGeometry(1319, 4, 30, 26);
  connect(cmdCartPrev_, &QPushButton::clicked, this, [this] { cmdCartPrev(); });
  connect(cmdCartNext_, &QPushButton::clicked, this, [this] { cmdCartNext(); });

  fSearch_ = new QWidget(client_);
  paint(fSearch_, QColor(243, 243, 243));
  fSearch_->setGeometry(465, 35, 555, 607);
  // Connected after setChecked(true), so the initial state does not run the handler. From then on
  // the button's state drives the panel's visibility.
  connect(chkFiles_, &QPushButton::toggled, this, [this](bool on) {
    fSearch_->setVisible(on);
    if (on) fSearch_->raise();
  });
  const QFont mono("Courier New", 10);
  tSearch_ = new QLineEdit(fSearch_);
  tSearch_->setFont(mono);
  tSearch_->setGeometry(8, 8, 300, 24);
  lblCount_ = new QLabel("###", fSearch_);
  lblCount_->setGeometry(316, 8, 60, 24);
  chkC_ = new QCheckBox("C", fSearch_);
  chkC_->setChecked(true);
  chkC_->setGeometry(384, 8, 40, 24);
  chkC_->setProperty("tag", "C?????");
  chkG_ = new QCheckBox("G", fSearch_);
  chkG_->setChecked(true);
  chkG_->setGeometry(430, 8, 40, 24);
  chkG_->setProperty("tag", "G?????");
  lSearch_ = new QListWidget(fSearch_);
  lSearch_->setFont(mono);
  // One line each in one font: measuring one line spares measuring thousands on every keystroke.
  lSearch_->setUniformItemSizes(true);
  lSearch_->setGeometry(8, 40, 539, 559);
  // The list is rebuilt from the card table on each keystroke and each click of a kind box. The
  // empty mode asks for no special order, whereas the menu passes "date".
  connect(tSearch_, &QLineEdit::textChanged, this, [this] { BuildCartList(""); });
  connect(chkC_, &QCheckBox::clicked, this, [this] { BuildCartList(""); });
  connect(chkG_, &QCheckBox::clicked, this, [this] { BuildCartList(""); });
  connect(lSearch_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem*) { OpenSelectedLine(QApplication::keyboardModifiers()); });

  // One widget serves all the report lists; showToolList fills it and brings it to the front.
  lList_ = new QListWidget(client_);
  lList_->hide();
  lList_->setGeometry(465, 35, 555, 607);
  connect(lList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { lListClick(lList_->row(item)); });
}

void Form2::buildMenus() {
  QMenu* view = menuBar()->addMenu(q("Просмотр"));
  // The helper itself runs only inside this function, but its slot runs much later, so the slot
  // copies the member pointer instead of referring to the parameter. The action is returned so
  // that a shortcut can be added.
  const auto tool = [&](const char* caption, void (Form2::*run)()) {
    QAction* action = view->addAction(q(caption));
    connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
    return action;
  };
  tool("Неправильные телефоны...", &Form2::mnViewTels);
  tool("Без рубрик...", &Form2::mnViewRubricator);
  tool("Использование рубрик...", &Form2::mnViewRubStat);
  tool("Рендеринг всех карточек...", &Form2::mnViewRender);
  tool("Список улиц...", &Form2::mnViewStreetsList);
  tool("Список адресов...", &Form2::mnViewAdresses);
  tool("Массовое действие с карточками...", &Form2::mnMassAction);
  tool("Сравнение карточек...", &Form2::mnCartsCompare);
  tool("Статистика...", &Form2::mnStat);
  view->addSeparator();
  tool("Список в буфер обмена", &Form2::mnViewClipboard)->setShortcut(QKeySequence("Ctrl+L"));
  view->addSeparator();
  tool("Скрыть список", &Form2::mnViewHide)->setShortcut(QKeySequence("Ctrl+H"));

  QMenu* card = menuBar()->addMenu(q("Карточка"));
  pasteMisc_ = card->addAction(q("Вставить «Misc»"));
  connect(pasteMisc_, &QAction::triggered, this, [this] { PasteMisc(); });
  deleteCart_ = card->addAction(q("Удалить"));
  connect(deleteCart_, &QAction::triggered, this, [this] { DeleteCart(); });

  QMenu* look = menuBar()->addMenu(q("Интерфейс"));
  const auto lookEntry = [&](const char* caption, void (Form2::*run)()) {
    connect(look->addAction(q(caption)), &QAction::triggered, this, [this, run] { (this->*run)(); });
  };
  lookEntry("Установить цвет фона карты", &Form2::mnInterfaceMapBackColor);
  lookEntry("Установить цвет зданий торговли", &Form2::mnInterfaceBuilding21Color);
  lookEntry("Установить вид леса", &Form2::mnInterfaceForest);
  connect(menuBar()->addAction(q("Логотипы")), &QAction::triggered, this, [this] { mnLogotypes(); });

  QMenu* list = menuBar()->addMenu(q("Список карточек"));
  connect(list->addAction(q("Упорядочить по дате изменения...")), &QAction::triggered, this,
          [this] { BuildCartList("date"); });
}

// A card counts as open when its record has a file path. The building button does not depend on
// that: it follows its own caption, so a building card can be created with no card open.
void Form2::enableCardCommands() {
  const bool open = !current_.FilePath.empty();
  cmdSave_->setEnabled(open);
  cmdAdd_->setEnabled(open);
  cmdAddMisc_->setEnabled(open);
  deleteCart_->setEnabled(open);
  // The button's text is the only storage for the chosen building. SetGCart writes it and cmdG
  // reads it back.
  cmdG_->setEnabled(IsBuildingCaption(FromQ(cmdG_->text())));
  pasteMisc_->setEnabled(open && !miscClipboard_.empty());
}

// Does nothing when no message handler was supplied, so callers need not test for one.
void Form2::say(const std::string& text) {
  if (env_.editing.message) env_.editing.message(platform::sys::MessageBoxRequest{text, {}, platform::sys::MsgButtons::Ok, platform::sys::MsgIcon::Information});
}

// ---- showing a card ----

void Form2::ShowCartInEditor(const CartRecord& card) {
  // The frame stays hidden and repaints are locked while dozens of widgets are replaced, which
  // avoids flicker. The showing_ flag tells miscKeyChanged that changes made meanwhile are not the
  // author's.
  frameCart_->hide();
  platform::ui::RepaintLock lock(this);
  showing_ = true;
  // A show often runs inside a click of one of these controls: they go once that click is over.
  const auto retire = [](QWidget* widget) {
    widget->hide();
    widget->disconnect();
    widget->deleteLater();
  };
  for (torvel_cart_adress* address : addresses_) {
    // The handlers hold this address's old position, so they are dropped before the control goes.
    address->events() = {};
    retire(address);
  }
  addresses_.clear();
  for (MiscRow& row : miscRows_)
    for (QWidget* widget : {static_cast<QWidget*>(row.key), static_cast<QWidget*>(row.value),
                            static_cast<QWidget*>(row.remove)})
      retire(widget);
  miscRows_.clear();

  tNAME_->setText(ToQ(card.Name));
  tSORT_->setText(ToQ(card.SortKey));
  // In the record a line break is stored as a backslash followed by the letter n; the box needs
  // real line breaks.
  tABOU_->setPlainText(ToQ(replaceAll(card.About, "\\n", "\n")));
  tWEBB_->setText(ToQ(card.Web));
  tPHOT_->setText(ToQ(card.Photos));
  tMAIL_->setText(ToQ(card.Mail));
  tEMPL_->setText(ToQ(card.Employees));
  tTAG3_->setText(ToQ(card.Keywords));

  // Stays a null pixmap when the card has no logotype, and setting it clears the picture left by
  // the previous card.
  QPixmap logo;
  if (card.LogoSize >= 1)
    logo.load(QString::fromStdString(platform::sys::nativePath(
        mdlFileSystem::WithTrailingBackslash(env_.appFolder) + "logotypes/" + card.CartId + ".gif")));
  iLogo_->setPixmap(logo);  // an unreadable logotype shows nothing

  static const RubricNames noNames;
  tags_.Show(card, env_.rubrics ? *env_.rubrics : noNames);
  TagsChanged();

  // Starts at the bottom of the photo field, so the addresses follow it directly when the card has
  // no misc rows.
  int rowBottom = bottomOf(tPHOT_);
  for (std::size_t k = 0; k < card.Misc.size(); ++k) {
    // The first row starts at 368 + 24 + 6 = 398, and each later row starts 6 pixels under the one
    // before it.
    const int top = (k == 0 ? tPHOT_->y() + kBoxHeight : bottomOf(miscRows_.back().key)) + kGap;
    MiscRow row{new QComboBox(frameCart_), new QComboBox(frameCart_), new QPushButton("x", frameCart_)};
    row.value->setEditable(true);
    row.key->setGeometry(kBoxLeft, top, 200, kMiscRowHeight);
    row.value->setGeometry(kBoxLeft + 204, top, kBoxWidth - 204, kMiscRowHeight);
    row.remove->setGeometry(kBoxLeft + kBoxWidth + 4, top, 27, kMiscRowHeight);
    // The row has to be in miscRows_ before miscValueChanged(k) runs below, because that method
    // finds its boxes by index.
    miscRows_.push_back(row);
    for (const std::string& key : MiscKeys()) row.key->addItem(ToQ(key));
    row.key->setCurrentIndex(MiscKeyIndex(card.Misc[k].Kind));
    row.value->setEditText(ToQ(card.Misc[k].Value));
    // Adding the first item to an empty combo box selects it and overwrites the edit text, so the
    // card's value is set again after the list is filled.
    if (const std::vector<std::string>* values = MiscValueList(card.Misc[k].Kind)) {
      for (const std::string& value : *values) row.value->addItem(ToQ(value));
      row.value->setEditText(ToQ(card.Misc[k].Value));
    }
    // Connected after the boxes are filled, so loading a card does not fire the handlers.
    // Capturing k is sound because each row added or removed leads to a full rebuild with new
    // indices. DeleteMiscRow counts from one, hence the + 1.
    connect(row.key, &QComboBox::currentIndexChanged, this, [this, k] { miscKeyChanged(k); });
    connect(row.value, &QComboBox::editTextChanged, this, [this, k] { miscValueChanged(k); });
    connect(row.remove, &QPushButton::clicked, this, [this, k] { DeleteMiscRow(static_cast<int>(k) + 1); });
    // With the street in row 0 and the house in row 1, the first call composes the name without a
    // house, as that row does not exist yet, and the second replaces it with both parts.
    miscValueChanged(k);  // a street or house row names a building card
    for (QWidget* w : {static_cast<QWidget*>(row.key), static_cast<QWidget*>(row.value),
                       static_cast<QWidget*>(row.remove)})
      w->show();
    rowBottom = bottomOf(row.value);
  }

  // Addresses are stacked by their real heights. Contacts are loaded right after their office,
  // each office is resized after its contacts and the address after its offices, and only then is
  // the control's bottom a usable start for the next one.
  int top = rowBottom + kGap;
  for (std::size_t i = 0; i < card.Addresses.size(); ++i) {
    const AddressRecord& a = card.Addresses[i];
    auto* control = new torvel_cart_adress(frameCart_);
    control->LoadAdress(a.Idx, a.AddressText, a.Note, a.PosX, a.PosY);
    control->move(0, top);
    control->SetColor(kFrameColour);
    for (const OfficeRecord& office : a.Offices) {
      control->LoadOffice(office.Name, office.Hours);
      for (const ContactRecord& contact : office.Contacts)
        control->LoadContact(contact.Kind, contact.Value, contact.Comment);
      control->ResizeOffice();
    }
    control->ResizeAdress();
    control->show();
    // Controls are kept in the same order as card.Addresses, which TypedCart and the handlers rely
    // on to match them by index.
    wireAddress(control, static_cast<int>(i) + 1);
    addresses_.push_back(control);
    top = bottomOf(control);
  }
  // The frame must have its final height before applyScrollRange, which takes the content height
  // from it.
  frameCart_->resize(1000, top);
  applyScrollRange();
  const long bottom = addresses_.empty() ? top : bottomOf(addresses_.back());
  setWindowTitle(QString("%1 / %2 / %3").arg(bottom).arg(frameCart_->height()).arg(sc1_->maximum()));
  showing_ = false;
  // Widgets created later lie above earlier ones, so the new rows would cover the description box
  // when it grows on focus.
  tABOU_->raise();
  frameCart_->show();
  enableCardCommands();
}

// The range depends on the frame's height and on the bar's, so this runs after a card is shown and
// after the window is resized.
void Form2::applyScrollRange() {
  const ScrollRange range = CardScrollRange(frameCart_->height(), sc1_->height());
  sc1_->setMaximum(static_cast<int>(range.max));
  sc1_->setLargeChange(static_cast<int>(range.largeChange));
}

// current_ is replaced only after a successful load; on failure the previous card stays both in
// memory and on screen.
void Form2::LoadCartIntoEditor(const std::string& path) {
  std::optional<CartRecord> card = LoadCart(env_.editing, path);
  if (!card) return;  // broken data: the fatal path runs
  current_ = std::move(*card);
  if (html_) html_->LoadHTML(current_.PageHtml, true, 0, 0);
  ShowCartInEditor(current_);
}

// Redraws the list from tags_, so it has to follow each call that changes them. While a rubric is
// being chosen the list grows over the fields below and is raised above them, and the order
// buttons are hidden, as moving has no meaning then.
void Form2::TagsChanged() {
  lTags_->clear();
  for (const std::string& line : tags_.lines()) lTags_->addItem(ToQ(line));
  const bool choosing = tags_.mode() != TagList::Mode::Normal;
  lTags_->resize(kBoxWidth, choosing ? kTagsChoosingHeight : kTagsHeight);
  if (choosing) lTags_->raise();
  cmdTagUp_->setVisible(!choosing);
  cmdTagDown_->setVisible(!choosing);
}

void Form2::miscKeyChanged(std::size_t row) {
  const std::string key = FromQ(miscRows_[row].key->currentText());
  // cmdAddMisc gives its next new row this kind, so several rows of one kind can be added in a
  // row.
  if (!frameCart_->isHidden() && !showing_) lastMiscKind_ = key;  // the author's choice, not a show
  QComboBox* value = miscRows_[row].value;
  if (const std::vector<std::string>* values = MiscValueList(key)) {
    // Clearing a combo box also wipes its edit text, so the typed value is saved first and put
    // back after the suggestions are replaced.
    const QString typed = value->currentText();
    value->clear();
    for (const std::string& v : *values) value->addItem(ToQ(v));
    value->setEditText(typed);
  }
}

// A building card takes its name from its street and house rows, so editing either overwrites the
// name box. The changed half comes from this row and the other half is looked up among the rows on
// screen.
void Form2::miscValueChanged(std::size_t row) {
  const std::string key = FromQ(miscRows_[row].key->currentText());
  const std::string value = FromQ(miscRows_[row].value->currentText());
  if (equalsNoCase(key, u8("улица"))) tNAME_->setText(ToQ(StreetHouseName(value, GetMiscValue(u8("дом")))));
  if (equalsNoCase(key, u8("дом"))) tNAME_->setText(ToQ(StreetHouseName(GetMiscValue(u8("улица")), value)));
}

// Reads the boxes on screen, not current_, so unsaved text counts. The first row with the key
// wins, and a missing key gives an empty string.
std::string Form2::GetMiscValue(const std::string& key) const {
  for (const MiscRow& row : miscRows_)
    if (equalsNoCase(FromQ(row.key->currentText()), key)) return FromQ(row.value->currentText());
  return {};
}

// ---- saving and edits ----

CartRecord Form2::TypedCart() const {
  CartRecord card = current_;
  card.Name = FromQ(tNAME_->text());
  card.SortKey = FromQ(tSORT_->text());
  card.About = FromQ(tABOU_->toPlainText());
  card.Web = FromQ(tWEBB_->text());
  card.Photos = FromQ(tPHOT_->text());
  card.Mail = FromQ(tMAIL_->text());
  card.Employees = FromQ(tEMPL_->text());
  card.Keywords = FromQ(tTAG3_->text());
  card.Misc.clear();
  // Misc rows are taken wholly from the screen, in screen order. A key box with no current item
  // gives an empty kind.
  for (const MiscRow& row : miscRows_)
    card.Misc.push_back({row.key->currentIndex() < 0 ? std::string() : FromQ(row.key->currentText()),
                         FromQ(row.value->currentText())});
  // Both bounds are tested, so a difference between the number of controls and of records cannot
  // run past either.
  for (std::size_t i = 0; i < addresses_.size() && i < card.Addresses.size(); ++i) {
    AddressRecord& a = card.Addresses[i];
    // The control returns the address text too, but it goes into this local and is dropped, so
    // AddressText keeps the value from current_.
    std::string converted;
    addresses_[i]->GetAdress(a.Idx, converted, a.Note, a.PosX, a.PosY);
    // Offices are numbered from one in the control and from zero in the record: office(1) belongs
    // to Offices[0].
    for (int k = 1; k <= addresses_[i]->OfficeCount() && k <= static_cast<int>(a.Offices.size()); ++k) {
      OfficeRecord& office = a.Offices[static_cast<std::size_t>(k - 1)];
      std::vector<std::string> kinds, values, comments;
      addresses_[i]->office(k).GetOffice(office.Name, office.Hours, kinds, values, comments);
      // Entry 0 of the returned lists is not a contact. With four entries, r runs from 1 to 3 and
      // fills Contacts[0] to Contacts[2].
      for (std::size_t r = 1; r < kinds.size() && r <= office.Contacts.size(); ++r)
        office.Contacts[r - 1] = {kinds[r], values[r], comments[r]};
    }
  }
  return card;
}

// On failure the form is left alone, so the typed text stays on screen for another try. On success
// the form is rebuilt from current_, so the author sees the record as saved rather than as typed.
bool Form2::saveRecord(const CartRecord& typed) {
  if (!SaveCart(env_.editing, typed, current_)) return false;
  if (html_) html_->LoadHTML(current_.PageHtml, true, 0, 0);
  ShowCartInEditor(current_);
  return true;
}

bool Form2::cmdSave() {
  if (current_.FilePath.empty()) return false;
  return saveRecord(TypedCart());
}

// The typed text is saved first because the rebuild that follows would lose it; if that save
// fails, nothing is changed. The change works on a copy, so a change that returns false leaves
// current_ as the first save left it.
void Form2::structuralEdit(const std::function<bool(CartRecord&)>& change) {
  if (!cmdSave()) return;
  CartRecord changed = current_;
  if (!change(changed)) {
    ShowCartInEditor(current_);
    return;
  }
  saveRecord(changed);
}

// The address number counts from one, as do the office and contact numbers passed by the control;
// the record functions count from zero. So address 2, office 1, contact 3 becomes indices 1, 0 and
// 2.
void Form2::wireAddress(torvel_cart_adress* address, int i) {
  const std::size_t a = static_cast<std::size_t>(i - 1);
  // The inner lambda needs its own copies of the captured values. The first save inside
  // structuralEdit rebuilds the form and clears this control's handlers, the outer lambda among
  // them, before the change runs.
  address->events().AdressDelete = [this, a] {
    structuralEdit([this, a](CartRecord& card) {
      if (RemoveAddress(card, a)) return true;
      say(u8("это единственный адрес в карточке. прежде чем удалить этот добавьте второй адрес."));
      return false;
    });
  };
  address->events().OfficeDelete = [this, a](int k) {
    structuralEdit([a, k](CartRecord& card) {
      RemoveOffice(card, a, static_cast<std::size_t>(k - 1));
      return true;
    });
  };
  address->events().ContactDelete = [this, a](int k, int r) {
    structuralEdit([a, k, r](CartRecord& card) {
      RemoveContact(card, a, static_cast<std::size_t>(k - 1), static_cast<std::size_t>(r - 1));
      return true;
    });
  };
  address->events().OfficeAdd = [this, a] {
    structuralEdit([a](CartRecord& card) {
      AddOffice(card, a);
      return true;
    });
  };
  address->events().ContactAdd = [this, a](int k) {
    structuralEdit([a, k](CartRecord& card) {
      AddContact(card, a, static_cast<std::size_t>(k - 1));
      return true;
    });
  };
}

void Form2::cmdAdd() {
  structuralEdit([](CartRecord& card) {
    AddAddress(card);
    return true;
  });
}

void Form2::cmdAddMisc() {
  // The clipboard is read inside the change, so after the first save: a failed save leaves its
  // text in place. It is cleared once used, so the same value is not added twice.
  structuralEdit([this](CartRecord& card) {
    AddMisc(card, lastMiscKind_, ClipboardGetTextSafe());
    ClipboardClearSafe();
    return true;
  });
}

void Form2::DeleteMiscRow(int row) {
  structuralEdit([row](CartRecord& card) {
    RemoveMisc(card, static_cast<std::size_t>(row - 1));
    return true;
  });
}

void Form2::PasteMisc() {
  // Nothing fills the list yet; an empty one must not take the card's rows.
  if (miscClipboard_.empty() || current_.FilePath.empty()) return;
  current_ = TypedCart();
  current_.Misc = miscClipboard_;
  ShowCartInEditor(current_);
}

// Gives an empty string when the clipboard has no text, for example when it holds a picture;
// mimeData() may also return null.
std::string Form2::ClipboardGetTextSafe() const {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return {};
  return FromQ(data->text());
}

void Form2::ClipboardClearSafe() { QApplication::clipboard()->clear(); }

// The file list is a snapshot of the folder, so it is read again before the new card is looked up
// in it. An empty path means there is no new card to open.
void Form2::cmdNew() {
  const std::string path = NewOrganisationCart(env_.editing);
  if (path.empty()) return;
  refreshFile1();
  const int entry = findFileEntry(mdlFileSystem::FileNameOf(path));
  if (entry >= 0) openFileEntry(entry);
}

// Text that is not a building caption is refused, and the previous choice stays on the button. The
// log gets its first 40 bytes at most.
void Form2::SetGCart(const std::string& sCart) {
  if (!IsBuildingCaption(sCart)) {
    if (env_.log) env_.log("Editor    SetGCart    ignored    " + sCart.substr(0, 40));
    return;
  }
  cmdG_->setText(ToQ(sCart));
  enableCardCommands();
}

// The caption is also the file name without its extension, which is how the new card is found
// after the folder is read again.
void Form2::cmdG() {
  const std::string caption = FromQ(cmdG_->text());
  const std::string path = NewBuildingCart(env_.editing, caption);
  if (path.empty()) return;
  refreshFile1();
  const int entry = findFileEntry(caption + ".txt");
  if (entry >= 0) {
    openFileEntry(entry);
    return;
  }
  say("'" + caption + ".txt'\r\n\r\n" +
      u8("не была найдена, но была создана, и сново не была найдена. Такого не может быть. В папку с карточками "
         "можно записывать?"));
}

void Form2::DeleteCart() {
  // The namespace is spelled out because the method of the same name hides the free function.
  if (!torvel_editor::DeleteCart(env_.editing, current_)) return;
  const int line = lSearch_->currentRow();
  if (line < 0) return;
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete lSearch_->takeItem(line);
  if (lSearch_->count() == 0) return;
  lSearch_->setCurrentRow(std::min(line, lSearch_->count() - 1));
  lSearchClick();
}

// ---- the card list ----

void Form2::BuildCartList(const std::string& mode) {
  const std::string text = FromQ(tSearch_->text());
  // The old count is cleared first, so it is not taken for the result of the new search.
  lblCount_->clear();
  platform::ui::RepaintLock lock(this);
  lSearch_->hide();
  lSearch_->clear();
  // A file that cannot be read gives no time at all rather than a zero, so the list builder can
  // tell it from a very old one.
  const FileTime fileTime = [](const std::string& path) -> std::optional<std::time_t> {
    struct stat info {};
    if (::stat(platform::sys::nativePath(path).c_str(), &info) != 0) return std::nullopt;
    return info.st_mtime;
  };
  static const CartTable none;
  const CartList list = torvel_editor::BuildCartList(env_.editing.carts ? *env_.editing.carts : none, text,
                                                     chkC_->isChecked(), chkG_->isChecked(), mode, fileTime);
  QStringList lines;
  lines.reserve(static_cast<int>(list.lines.size()));
  for (const std::string& line : list.lines) lines.push_back(ToQ(line));
  // The lines are added in one call while the list is hidden, which spares a layout for each line.
  lSearch_->addItems(lines);
  lSearch_->show();
  lblCount_->setText(QString::number(list.count));
}

// Rebuilds the list of file names. Positions can shift whenever a file appears or goes, so an
// index from findFileEntry must not be kept across this call.
void Form2::refreshFile1() {
  file1_.clear();
  std::error_code error;
  const std::string folder = platform::sys::resolveNoCase(platform::sys::nativePath(CartFolder(env_.editing)));
  // A folder that is missing or cannot be opened gives an empty list instead of an exception,
  // because the error code is passed in.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file(error)) file1_.push_back(platform::sys::systemPath(entry.path().filename().string()));
  // Directory order is unspecified, so the names are sorted without regard to case; the file index
  // stored by openFileEntry is a position in this order.
  std::sort(file1_.begin(), file1_.end(), [](const std::string& a, const std::string& b) {
    return platform::text::lower(a) < platform::text::lower(b);
  });
  if (file1Selected_ >= static_cast<int>(file1_.size())) file1Selected_ = -1;
}

int Form2::findFileEntry(const std::string& name) const {
  for (std::size_t i = 0; i < file1_.size(); ++i)
    if (equalsNoCase(file1_[i], name)) return static_cast<int>(i);
  return -1;
}

// The index must come from findFileEntry on the present list, as it is used without a range test.
void Form2::openFileEntry(int index) {
  file1Selected_ = index;
  fileIndex_ = index;
  chkFiles_->setChecked(false);
  // Unchecking the button hides the panel only if it was checked; the direct call covers the case
  // where it was already off.
  fSearch_->hide();
  LoadCartIntoEditor(mdlFileSystem::WithTrailingBackslash(CartFolder(env_.editing)) +
                     file1_[static_cast<std::size_t>(index)]);
  const std::string text = std::to_string(index);
  if (env_.storeFileIndex)
    env_.storeFileIndex(text);
  else
    platform::settings::Store::user().saveSetting("torvel2009_development", "values", "FileIndex", text);
  tNAME_->setFocus();
}

void Form2::lSearchClick() { OpenSelectedLine(Qt::NoModifier); }

// The current line is not enough, it must also be selected: a list can have a current item with no
// selection, and that must not open a card.
void Form2::OpenSelectedLine(Qt::KeyboardModifiers keys) {
  QListWidgetItem* item = lSearch_->currentItem();
  if (!item || !item->isSelected()) return;
  const std::string id = LineCartId(FromQ(item->text()));
  const std::string name = id + ".txt";
  setWindowTitle("'" + ToQ(name) + "'");
  const int entry = findFileEntry(name);
  const std::string path = mdlFileSystem::WithTrailingBackslash(CartFolder(env_.editing)) + name;
  if (entry < 0) {
    // A card deleted since the list was built: say so rather than reopen another card.
    say(u8("Файл карточки не найден") + "\r\n\r\n" + path);
    return;
  }
  // With a modifier key held, the card's file is opened in an outside program and the card in the
  // editor stays as it is.
  if (keys & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
    if (env_.openFile)
      env_.openFile(path);
    else
      platform::sys::shellOpen(platform::sys::ShellRequest{path, {}, {}});
    return;
  }
  openFileEntry(entry);
}

void Form2::OpenListedCart(const std::string& cartId) {
  for (int i = 0; i < lSearch_->count(); ++i) {
    const std::string line = FromQ(lSearch_->item(i)->text());
    // The id takes bytes 5 to 10 of a line, so a usable line has at least 11 bytes; the length
    // test comes first because compare throws when it starts past the end. An id of any length but
    // six matches nothing.
    if (line.size() >= 11 && line.compare(5, 6, cartId) == 0) {
      lSearch_->setCurrentRow(i);
      lSearchClick();
      return;
    }
  }
}

// Moves the highlight without opening the card, since a row set from code emits no itemClicked. At
// the first line, or with no current line, it does nothing.
void Form2::cmdCartPrev() {
  const int row = lSearch_->currentRow();
  if (row > 0) lSearch_->setCurrentRow(row - 1);
}

void Form2::cmdCartNext() {
  const int row = lSearch_->currentItem() && lSearch_->currentItem()->isSelected() ? lSearch_->currentRow() : -1;
  if (row < lSearch_->count() - 1) lSearch_->setCurrentRow(row + 1);
}

void Form2::lListClick(int line) {
  if (lList_->property("tag").toString() != kRubricUsageTag || line < 0 || line >= lList_->count()) return;
  const std::string text = FromQ(lList_->item(line)->text());
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) return;
  // The rubric id stands between the first two bars. In "food|12|7" they are at 4 and 7, so two
  // characters from position 5 give "12"; without a second bar the rest of the line is taken.
  const std::size_t end = text.find('|', bar + 1);
  const std::string id = text.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
  // The cards of the clicked rubric replace the search results, so clicking one of them opens it
  // in the usual way. The next change in the search box brings the normal list back.
  lSearch_->clear();
  static const CartTable none;
  for (const std::string& l : RubricCartLines(env_.editing.carts ? *env_.editing.carts : none, id))
    lSearch_->addItem(ToQ(l));
}

// ---- the tools over the card table ----

void Form2::showToolList(const char* tag, const std::vector<std::string>& lines, bool hideFirst) {
  if (hideFirst) lList_->hide();
  lList_->clear();
  lList_->setProperty("tag", QString::fromUtf8(tag));
  for (const std::string& line : lines) lList_->addItem(ToQ(line));
  lList_->show();
  lList_->raise();
}

// A value given in the environment wins over the stored setting, and the default is a file in the
// data folder.
std::string Form2::SqlExportFile() const {
  if (!env_.sqlExportFile.empty()) return env_.sqlExportFile;
  return platform::settings::Store::user().getSetting(
      "torvel2009_development", "values", "SqlExportFile",
      mdlFileSystem::WithTrailingBackslash(env_.editing.dataFolder) + "directory.sql");
}

void Form2::mnStat() {
  static const CartTable none;
  const CartTable& carts = env_.editing.carts ? *env_.editing.carts : none;
  std::vector<std::string>& bad = env_.badPhones ? *env_.badPhones : torvel_main::BadPhoneList;
  PhoneFormatter format = env_.formatPhone;
  if (!format) {
    // The fallback formatter collects bad numbers in the same list that mnViewTels shows, so
    // running the statistics can add lines there.
    format = [&bad](const std::string& value, const CartRecord& card) {
      static const PhoneConfig config;
      return torvel_main::FormatPhone(value, card.Name, config, bad);
    };
  }
  lList_->hide();
  const Statistics stats = CartStatistics(carts, format);
  const std::string file = SqlExportFile();
  // The counters are listed whatever becomes of the file.
  if (!platform::sys::replaceFileAtomically(platform::sys::nativePath(file), stats.exportText).empty())
    say(u8("Не удалось записать файл ") + file);
  showToolList("mnStat_Click", stats.lines);
}

void Form2::mnViewTels() {
  showToolList("mnViewTels_Click", env_.badPhones ? *env_.badPhones : torvel_main::BadPhoneList);
}

void Form2::mnViewRubricator() {
  static const CartTable none;
  showToolList("mnViewRubricator_Click", CartsWithoutRubrics(env_.editing.carts ? *env_.editing.carts : none));
}

void Form2::mnViewRubStat() {
  static const CartTable none;
  static const RubricNames unnamed;
  showToolList(kRubricUsageTag, RubricUsage(env_.editing.carts ? *env_.editing.carts : none,
                                            env_.rubrics ? *env_.rubrics : unnamed));
}

void Form2::mnViewStreetsList() {
  static const CartTable none;
  // The lines are worked out before the list is touched, so messages raised on the way appear
  // while the old list is still in place.
  const std::vector<std::string> lines =
      StreetsList(env_.editing.carts ? *env_.editing.carts : none, [this](const std::string& id) {
        if (env_.editing.message) env_.editing.message(platform::sys::MessageBoxRequest{id});
      });
  showToolList("", lines, false);
}

void Form2::mnViewAdresses() {
  static const CartTable none;
  showToolList("", AddressesList(env_.editing.carts ? *env_.editing.carts : none), false);
}

void Form2::mnViewRender() {
  lList_->hide();
  // The steady clock is used because a change of the system time during a long run would distort
  // the result.
  const auto now = [this] {
    if (env_.seconds) return env_.seconds();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  const double start = now();
  if (env_.editing.carts) {
    // Paths first: a load may put the card back into the table.
    std::vector<std::string> paths;
    for (const CartRecord& card : *env_.editing.carts) paths.push_back(card.FilePath);
    for (const std::string& path : paths) {
      setWindowTitle(ToQ(path));
      // The loop does not return to the event loop, so the window would not be redrawn by itself;
      // repaint() draws at once. The last card loaded stays open afterwards.
      repaint();
      LoadCartIntoEditor(path);
      repaint();
    }
  }
  // The cast drops the fraction, so 12.9 seconds is shown as 12.
  setWindowTitle(ToQ(u8("Потребовалось ") + std::to_string(static_cast<long long>(now() - start)) + u8(" секунд(ы)")));
}

void Form2::mnViewClipboard() {
  // Works on the report list, hidden or not, and not on the search results.
  std::vector<std::string> lines;
  for (int i = 0; i < lList_->count(); ++i) lines.push_back(FromQ(lList_->item(i)->text()));
  mdlMisc::SelectRussianLayout();
  QApplication::processEvents();
  if (QClipboard* clipboard = QApplication::clipboard()) {
    clipboard->clear();
    QApplication::processEvents();
    clipboard->setText(ToQ(JoinLines(lines)));
  }
}

void Form2::mnCartsCompare() {
  // The window deletes itself when closed, so compare_ has to read as null afterwards for the next
  // call to build a new one. While it is open, the same window is shown again.
  if (!compare_) {
    Form5Env env;
    env.editing = env_.editing;
    env.shell = env_.shell;
    env.openFile = env_.openFile;
    env.renewLogoIds = env_.renewLogoIds;
    auto* window = new Form5(std::move(env), this);
    // A widget with a parent would otherwise be drawn inside the editor; the flag makes it a
    // separate window that the editor still owns.
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    compare_ = window;
  }
  compare_->showMaximized();
  compare_->raise();
}

void Form2::mnLogotypes() {
  if (!logotypes_) {
    Form6Env env;
    env.appFolder = env_.appFolder;
    env.dataFolder = env_.editing.dataFolder;
    env.carts = env_.editing.carts;
    env.openFile = env_.openFile;
    auto* window = new Form6(std::move(env), this);
    window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    logotypes_ = window;
  }
  logotypes_->show();
  logotypes_->raise();
}

// Works as a switch: it hides the list when shown and brings it back, with its lines kept, when
// hidden.
void Form2::mnViewHide() { lList_->setVisible(lList_->isHidden()); }

// ---- the window ----

void Form2::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize area = client_->size();
  // A window with no area would give the scroll bar an empty page, so the sizes are left alone
  // until there is one.
  if (area.width() == 0 || area.height() == 0) return;
  if (html_) html_->resize(437, area.height());
  // The bar gets its new height before the scroll range is computed from it.
  sc1_->resize(19, area.height() - sc1_->y());
  applyScrollRange();
}

std::string Form2::ProviderLabel() const {
  if (!env_.providerLabel.empty()) return env_.providerLabel;
  return platform::settings::Store::user().getSetting("torvel2009_development", "values", "ProviderLabel",
                                                      DefaultProviderLabel());
}

void Form2::mnMassAction() {
  const std::string label = ProviderLabel();
  platform::sys::MessageBoxRequest question{
      u8("Добавить всем построеным многоэтажным жилым зданиям провайдер ") + label + "?", {},
      platform::sys::MsgButtons::YesNo, platform::sys::MsgIcon::Question};
  const platform::sys::MsgResult answer =
      env_.ask ? env_.ask(question) : platform::sys::messageBox(question, this);
  if (answer != platform::sys::MsgResult::Yes) return;
  // A broken run ends without a report here. Otherwise the failed paths are listed first, if there
  // are any, and the number of cards written is shown last, even when it is zero.
  const MassActionOutcome outcome = AddProviderToBuildings(env_.editing, label);
  if (outcome.broken) return;  // the fatal path has told the author
  if (!outcome.failed.empty()) {
    std::string text = u8("Не удалось записать карточки:") + "\r\n";
    for (const std::string& path : outcome.failed) text += "\r\n" + path;
    say(text);
  }
  say(std::to_string(outcome.written));
}

namespace {

// Cancel gives no value, while OK on an empty line gives an empty string, so the caller can tell
// the two apart.
InputBox toolkitInputBox(QWidget* parent) {
  return [parent](const std::string& prompt) -> std::optional<std::string> {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QString(), ToQ(prompt), QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return FromQ(text);
  };
}

}  // namespace

// An input box supplied by the environment is preferred; the toolkit dialog stands in when there
// is none. The two methods below choose the same way.
void Form2::mnInterfaceMapBackColor() { AskMapBackColour(env_.map, env_.inputBox ? env_.inputBox : toolkitInputBox(this)); }
void Form2::mnInterfaceBuilding21Color() { AskTradeColours(env_.map, env_.inputBox ? env_.inputBox : toolkitInputBox(this)); }
void Form2::mnInterfaceForest() { AskForestStyle(env_.map, env_.inputBox ? env_.inputBox : toolkitInputBox(this)); }

// The picker is created on first use and then reused. Callbacks its own environment lacks are
// borrowed from the editor's, and they are fixed at creation, so later changes to env_ do not
// reach it.
void Form2::ShowColourPicker(std::uint32_t colour) {
  if (!picker_) {
    Form7Env env = env_.picker;
    if (!env.pickedShape) env.pickedShape = env_.map.pickedShape;
    if (!env.log) env.log = env_.log;
    picker_ = new Form7(std::move(env), this);
  }
  picker_->show();
  picker_->raise();
  picker_->FindColor(colour);
}

void Form2::closeEvent(QCloseEvent* event) {
  // A closed window can still exist as an object, so this flag, not the pointer, is what tells
  // others that the editor is closed.
  editorOpen_ = false;
  QMainWindow::closeEvent(event);
}

// The events are watched but not consumed: they go on to the base class, so the box still handles
// its focus as usual.
bool Form2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tABOU_ && event->type() == QEvent::FocusIn) tABOU_->resize(kBoxWidth, kAboutFocusedHeight);
  if (watched == tABOU_ && event->type() == QEvent::FocusOut) tABOU_->resize(kBoxWidth, kAboutHeight);
  return QMainWindow::eventFilter(watched, event);
}

// True needs both a living form and one that has not been closed.
bool Form2Link::EditorOpen() const { return form_ && form_->EditorOpen(); }

void Form2Link::Unload() {
  if (form_) form_->close();
}

void Form2Link::FindColor(std::uint32_t colour) {
  // A closed editor is skipped as well, so a colour picked elsewhere does not bring up the picker.
  if (form_ && form_->EditorOpen()) form_->ShowColourPicker(colour);
}

// The order matches the rows of the search list, so a position here is a valid index for
// OpenSearchEntry until the list is rebuilt.
std::vector<std::string> Form2Link::SearchEntries() const {
  std::vector<std::string> entries;
  if (!form_) return entries;
  for (int i = 0; i < form_->lSearch()->count(); ++i) entries.push_back(FromQ(form_->lSearch()->item(i)->text()));
  return entries;
}

void Form2Link::SetGCart(const std::string& cardId) {
  if (form_) form_->SetGCart(cardId);
}

void Form2Link::OpenSearchEntry(int index) {
  // The index may come from an older copy of the list, so it is tested against the present count.
  if (!form_ || index < 0 || index >= form_->lSearch()->count()) return;
  form_->lSearch()->setCurrentRow(index);
  // Selecting a row from code emits no click, so the click is made by hand. This path ignores
  // modifier keys and opens the card in the editor.
  form_->lSearchClick();
}

}  // namespace torvel_editor
