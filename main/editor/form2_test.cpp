/*
 * Drives the card editor window, its address control and the link the main window uses: buttons
 * are clicked and handlers called directly, then controls, card files and the shared table are
 * compared. The EditorWindow fixture writes three cards to a temporary folder, loads them into the
 * table and builds a Form2 over both. Opening a list line brings a card into the controls; saving
 * writes it to its file and to the table. Messages, faults, opened files and the clock pass
 * through Form2Env, where a test can record or replace them. A change to env needs a newly built
 * form, so some tests make a second one.
 */
#include "main/editor/Form2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/cards/card_test_support.h"
#include "main/editor/torvel_cart_adress.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/widgets_app_for_tests.h"

namespace {

using cards_test::u8;
using namespace torvel_editor;
namespace fs = std::filesystem;

// Read in binary so that CR LF reaches the comparison as it stands in the file.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first free pixel below the widget. Qt's own geometry().bottom() is one less and would put
// the stacking checks off by one.
int bottomOf(const QWidget* w) { return w->y() + w->height(); }

TEST(AddressControl, LayoutKindsRoundTripAndEvents) {
  platform::ui::ensureWidgetsApp();
  torvel_cart_adress address;
  address.LoadAdress("idx", "conv", "note", "1", "2");
  EXPECT_EQ(bottomOf(address.posYBox()), 154);
  address.LoadOffice("first", "hours");
  // An office is resized once its contacts are loaded, and the address after all its offices,
  // since stacking them needs their final heights.
  address.ResizeOffice();
  address.LoadOffice("second", "");
  // Kinds are matched without regard to case, so "TEL" is saved as "tel". "zzz" is no known kind:
  // it is saved as an empty kind with its value 2 kept.
  address.LoadContact("TEL", "1", "a");
  address.LoadContact("zzz", "2", "");
  address.LoadContact("bik", "3", "c d");
  address.ResizeOffice();
  address.ResizeAdress();
  // The first office starts 6 below the fixed part, 154 + 6 = 160, and the second at 160 + 175 + 6
  // = 341. Three contacts add 3 * 30 to the bare 175, giving 265, and the control ends with its
  // last office at 341 + 265 = 606.
  EXPECT_EQ(address.office(1).y(), 160);
  EXPECT_EQ(address.office(1).height(), 175);
  EXPECT_EQ(address.office(2).y(), 341);
  EXPECT_EQ(address.office(2).height(), 265);
  // The first contact row starts where an office without contacts would end.
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(address.office(2).row(r).value->y(), 175 + 30 * (r - 1));
  EXPECT_EQ(address.height(), 606);
  EXPECT_EQ(address.width(), 1000);
  ASSERT_EQ(address.office(2).row(1).kind->count(), 11);
  EXPECT_EQ(address.office(2).row(1).kind->itemText(8), "rs_");

  std::string idx, conv, note, x, y;
  address.GetAdress(idx, conv, note, x, y);
  EXPECT_EQ((std::vector<std::string>{idx, conv, note, x, y}), (std::vector<std::string>{"idx", "conv", "note", "1", "2"}));
  std::vector<std::string> saved;
  address.events().OfficeSave = [&](int k, const std::string& name, const std::string&, const std::vector<std::string>& kinds,
                                    const std::vector<std::string>& values, const std::vector<std::string>& comments) {
    std::string line = std::to_string(k) + ":" + name;
    // Contacts count from 1, as offices do, so entry 0 of the three vectors is passed over. An
    // office without contacts adds nothing to the line.
    for (std::size_t r = 1; r < kinds.size(); ++r) line += "|" + kinds[r] + " " + values[r] + " " + comments[r];
    saved.push_back(line);
  };
  address.GetOffices();
  EXPECT_EQ(saved, (std::vector<std::string>{"1:first", "2:second|tel 1 a| 2 |bik 3 c d"}));

  std::vector<std::string> events;
  address.events().OfficeDelete = [&](int k) { events.push_back("od" + std::to_string(k)); };
  address.events().ContactDelete = [&](int k, int r) { events.push_back("cd" + std::to_string(k) + std::to_string(r)); };
  address.events().ContactAdd = [&](int k) { events.push_back("ca" + std::to_string(k)); };
  address.events().OfficeAdd = [&] { events.push_back("oa"); };
  address.events().AdressDelete = [&] { events.push_back("ad"); };
  // The events carry one-based numbers: the third contact of the second office is reported as
  // "cd23".
  address.office(2).row(3).remove->click();
  address.office(2).deleteButton()->click();
  address.office(1).addContactButton()->click();
  address.addOfficeButton()->click();
  address.deleteButton()->click();
  EXPECT_EQ(events, (std::vector<std::string>{"cd23", "od2", "ca1", "oa", "ad"}));

  // With nothing loaded the control still takes the 154 of its fixed part.
  torvel_cart_adress empty;
  empty.ResizeAdress();
  EXPECT_EQ(empty.height(), 154);
}

class EditorWindow : public ::testing::Test {
 protected:
  // The order counts: the files must exist before LoadCart reads them, and env must be filled
  // before Form2 is built from it.
  void SetUp() override {
    platform::ui::ensureWidgetsApp();
    carts = fs::path(root.path()) / "carts";
    fs::create_directories(carts);
    write("CA0001.txt", u8("name=Аптека\r\nadrs=idx 1\r\noffc=txt O|tel 1 x\r\n"));
    write("CA0002.txt", "name=\r\nadrs=idx 2\r\n");
    // One building card carries a street, a house, an unknown key and two addresses, with the
    // office under the second, so that naming, dropped rows and stacking can be checked on it.
    write("G00005.txt",
          u8("name=old\r\nabou=a\\nb\r\nmisc=улица~A|дом~5|проект~мой|zzz~q\r\nadrs=idx 5\r\nadrs=idx 6\r\n"
             "offc=txt O\r\n"));
    rubrics.Set(1, "g1");
    rubrics.Set(101, "r101");
    env.editing.dataFolder = root.path();
    // The editor works on this very table, so a test sees saved cards in it and can also change a
    // record without going through the form.
    env.editing.carts = &table;
    env.editing.message = [this](const platform::sys::MessageBoxRequest& r) { messages.push_back(r.text); };
    env.editing.fatal = [this](const CardFault& f, const std::string&) { fatal.push_back(f.message); };
    env.rubrics = &rubrics;
    env.storeFileIndex = [this](const std::string& index) { storedIndex = index; };
    env.openFile = [this](const std::string& path) { shellOpened.push_back(path); };
    // The table counts from 1 in this order: table[1] is CA0001, table[2] CA0002, table[3] G00005.
    // The search list is ordered differently, so its rows are no table indexes.
    for (const char* name : {"CA0001.txt", "CA0002.txt", "G00005.txt"})
      table.Append(*LoadCart(env.editing, (carts / name).string()));
    form = std::make_unique<Form2>(env);
    form->resize(1480, 700);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(carts / name, std::ios::binary) << text; }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->lSearch()->count(); ++i) out.push_back(FromQ(form->lSearch()->item(i)->text()));
    return out;
  }
  // Selecting a row from code is not a click in Qt, so the handler is called by hand. Rows count
  // from 0; with the fixture's list, 0 is CA0002, 1 is CA0001 and 2 is G00005.
  void open(int line) {
    form->lSearch()->setCurrentRow(line);
    form->lSearchClick();
  }

  // Members are destroyed in reverse order, so the form goes before the env, the rubrics, the
  // table and the folder it works on.
  cards_test::TempFolder root;
  fs::path carts;
  CartTable table;
  RubricNames rubrics;
  Form2Env env;
  std::unique_ptr<Form2> form;
  std::vector<std::string> messages, fatal, shellOpened;
  std::string storedIndex;
};

TEST_F(EditorWindow, ListsOpensAndFollowsTheList) {
  EXPECT_TRUE(form->EditorOpen());
  EXPECT_EQ(lines(), (std::vector<std::string>{"001  CA0002  ", u8("002  CA0001  Аптека"), "002  G00005  old"}));
  EXPECT_EQ(form->lblCount()->text(), "3");
  form->chkC()->click();
  EXPECT_EQ(lines(), std::vector<std::string>{"002  G00005  old"});
  // The second click brings the organisations back; the rows opened below are numbers in the full
  // list.
  form->chkC()->click();

  open(1);
  EXPECT_EQ(form->CurrentCart().CartId, "CA0001");
  EXPECT_EQ(storedIndex, "0");
  EXPECT_FALSE(form->chkFiles()->isChecked());
  EXPECT_TRUE(form->fSearch()->isHidden());
  EXPECT_EQ(FromQ(form->tNAME()->text()), u8("Аптека"));

  form->OpenListedCart("G00005");
  EXPECT_EQ(form->CurrentCart().CartId, "G00005");
  Form2Link link(form.get());
  EXPECT_EQ(link.SearchEntries(), lines());
  // The link counts entries from 0, in the order of the search list.
  link.OpenSearchEntry(1);
  EXPECT_EQ(form->CurrentCart().CartId, "CA0001");
  link.OpenSearchEntry(2);
  form->lSearch()->setCurrentRow(2);
  // At the last line the next command stays put, and so does the previous one at the first line;
  // neither wraps round.
  form->cmdCartNext();
  EXPECT_EQ(form->lSearch()->currentRow(), 2);
  form->lSearch()->setCurrentRow(0);
  form->cmdCartPrev();
  EXPECT_EQ(form->lSearch()->currentRow(), 0);
  EXPECT_EQ(form->CurrentCart().CartId, "G00005");  // moving opens nothing

  form->lSearch()->setCurrentRow(0);
  // With Shift the card's file goes to env.openFile instead of into the controls.
  form->OpenSelectedLine(Qt::ShiftModifier);
  ASSERT_EQ(shellOpened.size(), 1u);
  EXPECT_NE(shellOpened[0].find("CA0002.txt"), std::string::npos);

  fs::remove(carts / "CA0002.txt");
  form->lSearch()->setCurrentRow(0);
  // The file list still names it; the card's file has gone: the reader's fatal path, never a crash.
  form->lSearchClick();

  // The tag tells lListClick which tool filled the list, and the text after "|" is the rubric to
  // look up. Both are set by hand here, so the click on this line lists the cards filed under 305,
  // which is CA0001 alone.
  form->lList()->setProperty("tag", "mnViewRubStat_Click");
  form->lList()->addItem("r305 (2)|305");
  table[1].Rubrics = {"305", "101"};
  form->lListClick(0);
  EXPECT_EQ(lines(), (std::vector<std::string>{u8("000  CA0001  Аптека")}));
  // The "date" list shows three lines but leaves the card count at 0, and CA0001 does not open
  // from it, so G00005 stays.
  form->BuildCartList("date");
  EXPECT_EQ(form->lblCount()->text(), "0");
  EXPECT_EQ(form->lSearch()->count(), 3);
  form->OpenListedCart("CA0001");
  EXPECT_EQ(form->CurrentCart().CartId, "G00005");
}

TEST_F(EditorWindow, ShowsMiscRowsAddressesAndTheNameRule) {
  open(2);
  ASSERT_EQ(form->miscRows().size(), 4u);
  // A building's name is made from its street and house items, so the stored "old" is not shown.
  EXPECT_EQ(FromQ(form->tNAME()->text()), "A, 5");
  // The file holds a backslash and an n as two characters; the control shows a real line break,
  // and saving turns it back.
  EXPECT_EQ(form->tABOU()->toPlainText(), "a\nb");
  int previous = bottomOf(form->tPHOT());
  for (const auto& row : form->miscRows()) {
    EXPECT_EQ(row.key->y(), previous + 6);
    previous = bottomOf(row.key);
  }
  EXPECT_EQ(form->miscRows()[3].key->currentIndex(), -1);  // unknown key
  EXPECT_EQ(form->miscRows()[2].value->count(), 16);
  EXPECT_EQ(FromQ(form->miscRows()[2].value->currentText()), u8("мой"));
  const auto& addresses = form->CartAdress();
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0]->y(), previous + 6);
  // Misc rows and the first address keep a gap of 6 to what stands above them, while addresses
  // follow each other without one.
  EXPECT_EQ(addresses[1]->y(), bottomOf(addresses[0]));
  EXPECT_EQ(form->FrameCart()->height(), bottomOf(addresses[1]));
  // QString::arg fills every copy of the lowest-numbered marker, so the height goes into both %1
  // and the scroll maximum into %2.
  EXPECT_EQ(form->windowTitle(), QString("%1 / %1 / %2").arg(form->FrameCart()->height()).arg(form->SC1()->maximum()));

  form->miscRows()[2].key->setCurrentIndex(7);  // "этажей" keeps the series offered
  EXPECT_EQ(form->LastMiscKind(), u8("этажей"));
  EXPECT_EQ(form->miscRows()[2].value->count(), 16);
  EXPECT_EQ(FromQ(form->miscRows()[2].value->currentText()), u8("мой"));

  // The third item is saved under its new key with its old value. The row whose key is unknown has
  // no selection and is not written, so "zzz~q" disappears from the file.
  ASSERT_TRUE(form->cmdSave());
  EXPECT_EQ(slurp(carts / "G00005.txt"),
            u8("name=A, 5\r\nabou=a\\nb\r\nmisc=улица~A|дом~5|этажей~мой\r\nadrs=idx 5\r\nadrs=idx 6\r\noffc=txt O\r\n"));
}

TEST_F(EditorWindow, StructuralEditsAndRefusals) {
  open(1);  // CA0001
  auto* address = form->CartAdress()[0];
  address->deleteButton()->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u8("это единственный адрес в карточке. прежде чем удалить этот добавьте второй адрес."));
  form->CartAdress()[0]->office(1).addContactButton()->click();
  EXPECT_EQ(form->CartAdress()[0]->office(1).RowCount(), 2);
  EXPECT_EQ(form->CartAdress()[0]->office(1).row(2).kind->currentText(), "tel");
  form->CartAdress()[0]->addOfficeButton()->click();
  ASSERT_EQ(form->CartAdress()[0]->OfficeCount(), 2);
  EXPECT_EQ(form->CartAdress()[0]->office(2).nameBox()->toPlainText(), "empty");
  EXPECT_EQ(form->CartAdress()[0]->office(2).height(), 175);
  form->cmdAdd();
  ASSERT_EQ(form->CartAdress().size(), 2u);
  EXPECT_EQ(form->CartAdress()[1]->idxBox()->text(), "empty");
  // The last 16 characters are "adrs=idx empty" and its CR LF: adding an address has written the
  // file before any cmdSave.
  EXPECT_EQ(slurp(carts / "CA0001.txt").substr(slurp(carts / "CA0001.txt").size() - 16), "adrs=idx empty\r\n");

  // A blank inside a contact value: refused, file and controls as they were, the add does not happen.
  const std::string before = slurp(carts / "CA0001.txt");
  // Blanks part kind, value and comment in the file, as in "tel 1 x", so "12 34" would be read
  // back as the value 12 with 34 in the comment.
  form->CartAdress()[0]->office(1).row(1).value->setText("12 34");
  messages.clear();
  form->CartAdress()[0]->office(1).addContactButton()->click();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(slurp(carts / "CA0001.txt"), before);
  EXPECT_EQ(form->CartAdress()[0]->office(1).RowCount(), 2);
  EXPECT_EQ(form->CartAdress()[0]->office(1).row(1).value->text(), "12 34");
  form->CartAdress()[0]->office(1).row(1).value->setText("1234");
  ASSERT_TRUE(form->cmdSave());
  EXPECT_NE(slurp(carts / "CA0001.txt").find("tel 1234 x"), std::string::npos);

  // Contacts and offices are removed from the last to the first, so the remaining numbers still
  // hold. Unlike addresses, both may go down to none, which leaves the bare heights of 175 and
  // 154.
  form->CartAdress()[0]->office(1).row(2).remove->click();
  form->CartAdress()[0]->office(1).row(1).remove->click();
  EXPECT_EQ(form->CartAdress()[0]->office(1).height(), 175);
  form->CartAdress()[0]->office(2).deleteButton()->click();
  form->CartAdress()[0]->office(1).deleteButton()->click();
  EXPECT_EQ(form->CartAdress()[0]->height(), 154);
  EXPECT_EQ(table[1].Addresses.size(), 2u);  // the table holds the saved card
}

TEST_F(EditorWindow, MiscClipboardTagsAndBuildingCaption) {
  open(1);
  QApplication::clipboard()->setText("9");
  // The clipboard text becomes the value of a new item. The clipboard is then emptied and pasting
  // disabled, so the same text is not added twice.
  form->cmdAddMisc();
  ASSERT_EQ(form->CurrentCart().Misc.size(), 1u);
  EXPECT_EQ(form->CurrentCart().Misc[0].Kind, u8("этажей"));
  EXPECT_EQ(form->CurrentCart().Misc[0].Value, "9");
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
  EXPECT_FALSE(form->pasteMiscAction()->isEnabled());
  // Removing a row writes the file as well, with no cmdSave.
  form->miscRows()[0].remove->click();
  EXPECT_EQ(slurp(carts / "CA0001.txt").find("misc="), std::string::npos);

  form->Tags().BeginAdd(rubrics);
  form->TagsChanged();
  form->lTags()->setCurrentRow(0);
  // setCurrentRow sends no click, so the signal is emitted by hand. The first click takes group 1
  // and the second its rubric 101; the item is fetched again because the list may have been
  // refilled in between.
  emit form->lTags()->itemClicked(form->lTags()->item(0));
  emit form->lTags()->itemClicked(form->lTags()->item(0));
  EXPECT_EQ(FromQ(form->lTags()->item(0)->text()), "101~r101");
  ASSERT_TRUE(form->cmdSave());
  EXPECT_NE(slurp(carts / "CA0001.txt").find("tag2=101\r\n"), std::string::npos);

  EXPECT_FALSE(form->cmdGButton()->isEnabled());
  // None of these has the form of G00123, so the button stays disabled. An id becomes part of a
  // file name, and the first of them would lead to another folder.
  for (const char* bad : {"G00123/../x", "", "G1"}) form->SetGCart(bad);
  EXPECT_FALSE(form->cmdGButton()->isEnabled());
  // The map's building click reaches the editor through the main window's link.
  Form2Link(form.get()).SetGCart("G00123");
  ASSERT_TRUE(form->cmdGButton()->isEnabled());
  form->cmdGButton()->click();
  EXPECT_EQ(form->CurrentCart().CartId, "G00123");
  // There is no file for G00123, so a new card opens, its address index made from the id's digits
  // without the leading zeros.
  EXPECT_EQ(form->CurrentCart().Addresses.at(0).Idx, "123");
}

TEST_F(EditorWindow, NewCardJoinsTheTableAndDeleteOpensTheNextLine) {
  form->cmdNew();
  EXPECT_EQ(form->CurrentCart().CartId, "CH8000");
  ASSERT_TRUE(form->cmdSave());
  EXPECT_EQ(table.Count(), 4);
  EXPECT_EQ(table[4].CartId, "CH8000");

  // The rebuilt list takes in CH8000 and has four lines, so three are left after the delete.
  form->BuildCartList("");
  open(1);  // CA0001
  form->DeleteCart();
  EXPECT_TRUE(fs::exists(fs::path(root.path()) / "carts-x" / "CA0001.txt"));
  EXPECT_EQ(form->lSearch()->count(), 3);
  // A line is three digits, two blanks and the id, so the id starts at 5 and is 6 long. The card
  // that moved up into row 1 is the one opened after a delete.
  EXPECT_EQ(form->CurrentCart().CartId, FromQ(form->lSearch()->item(1)->text()).substr(5, 6));
  form->close();
  EXPECT_FALSE(form->EditorOpen());
}

TEST_F(EditorWindow, ListedCardWithoutItsFileOpensNothing) {
  CartRecord gone;
  gone.CartId = "CA0099";
  gone.Name = "gone";
  table.Append(gone);
  // CA0099 has to be among the listed lines, or OpenListedCart would not get as far as looking for
  // its file.
  form->BuildCartList("");
  open(1);  // CA0001
  messages.clear();
  form->OpenListedCart("CA0099");
  ASSERT_EQ(messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start of the text.
  EXPECT_EQ(messages[0].rfind(u8("Файл карточки не найден"), 0), 0u);
  EXPECT_NE(messages[0].find("CA0099.txt"), std::string::npos);
  EXPECT_EQ(form->CurrentCart().CartId, "CA0001");
  // A missing file is told to the user as a message and leaves the open card alone; it is not a
  // fatal fault.
  EXPECT_TRUE(fatal.empty());
}

TEST(EditorLink, OpenUntilTheWindowCloses) {
  platform::ui::ensureWidgetsApp();
  cards_test::TempFolder root;
  RubricNames names;
  Form2Env env;
  env.editing.dataFolder = root.path();
  env.rubrics = &names;
  Form2Link link;
  EXPECT_FALSE(link.EditorOpen());
  // A plain pointer, because WA_DeleteOnClose makes the window delete itself; an owning pointer
  // would delete it a second time.
  auto* form = new Form2(env);
  form->setAttribute(Qt::WA_DeleteOnClose);
  link.Attach(form);
  EXPECT_TRUE(link.EditorOpen());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Редактор"));
  EXPECT_EQ(form->lblCount()->text(), "0");
  EXPECT_TRUE(link.SearchEntries().empty());
  EXPECT_FALSE(form->cmdSaveButton()->isEnabled());  // no card open yet
  EXPECT_FALSE(form->cmdSave());
  link.OpenSearchEntry(0);  // nothing listed: nothing opens
  link.Unload();
  // Closing only posts the deletion, and no event loop runs here to carry it out. Sending the
  // event by hand makes sure the link is asked about a window that is really gone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(link.EditorOpen());
  link.Unload();  // nothing left to close
}

}  // namespace

namespace {

std::vector<std::string> toolLines(const Form2& form) {
  std::vector<std::string> out;
  for (int i = 0; i < form.lList()->count(); ++i) out.push_back(FromQ(form.lList()->item(i)->text()));
  return out;
}

TEST_F(EditorWindow, ToolsFillTheListExportPhonesAndCopy) {
  env.sqlExportFile = (fs::path(root.path()) / "directory.sql").string();
  std::vector<std::string> bad;
  env.badPhones = &bad;
  form = std::make_unique<Form2>(env);
  // Old contents are put there to prove that the export replaces the file and does not append to
  // it.
  std::ofstream(env.sqlExportFile, std::ios::binary) << "old statements\r\n";

  form->mnStat();
  EXPECT_FALSE(form->lList()->isHidden());
  EXPECT_EQ(form->lList()->property("tag").toString(), "mnStat_Click");
  EXPECT_EQ(toolLines(*form)[0], u8("Телефонов: 1"));
  EXPECT_EQ(slurp(env.sqlExportFile),
            u8("INSERT INTO `pelmor106_misc`.`directory` (`name`, `job`, `phone`, `phonesearch`) VALUES "
               "('Аптека', 'x', '<b> 1</b>', '1');\r\n"));

  // Ctrl+L: the lines joined; Ctrl+H hides and shows, lines and tag stay.
  form->mnViewClipboard();
  // Six lines have five breaks between them, as none follows the last.
  EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 5);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QString::fromUtf8("Телефонов: 1\r\n")));
  form->mnViewHide();
  EXPECT_TRUE(form->lList()->isHidden());
  form->mnViewHide();
  EXPECT_FALSE(form->lList()->isHidden());
  EXPECT_EQ(toolLines(*form).size(), 6u);

  // Rubric use, and a click lists the rubric's cards; after the streets list clicks do nothing.
  table[1].Rubrics = {"101"};
  table[2].Rubrics = {"0101"};  // counted as 101; the click compares the ids as text
  form->mnViewRubStat();
  const std::vector<std::string> rubricLines = toolLines(*form);
  ASSERT_EQ(rubricLines.size(), 2u);
  EXPECT_EQ(rubricLines[0], "   2   r101" + std::string(47, ' ') + "|101");
  form->lListClick(0);
  EXPECT_EQ(lines(), std::vector<std::string>{u8("000  CA0001  Аптека")});
  form->mnViewStreetsList();
  EXPECT_EQ(toolLines(*form), std::vector<std::string>{" 1    1    A"});
  // The empty tag makes a click on this list do nothing, so the cards of the rubric click stay
  // listed.
  EXPECT_EQ(form->lList()->property("tag").toString(), "");
  form->lListClick(0);
  EXPECT_EQ(lines(), std::vector<std::string>{u8("000  CA0001  Аптека")});
  form->mnViewAdresses();
  // The address tool takes the name from the table, where it is still "old"; the name made of
  // street and house appears only once the card is opened.
  EXPECT_EQ(toolLines(*form), std::vector<std::string>{"old"});
  table[2].Rubrics = {" ", "101"};  // a blank first rubric counts as none
  form->mnViewRubricator();
  EXPECT_EQ(toolLines(*form), std::vector<std::string>{"CA0002    "});

  // An export that cannot be written is named; the counters are still listed.
  env.sqlExportFile = (fs::path(root.path()) / "no-such-folder" / "directory.sql").string();
  form = std::make_unique<Form2>(env);
  messages.clear();
  form->mnStat();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(env.sqlExportFile), std::string::npos);
  EXPECT_EQ(toolLines(*form).size(), 6u);
  EXPECT_TRUE(bad.empty());
  // This tool lists the wrong phones gathered in env.badPhones. There are none, so the list is
  // empty, but its tag is set all the same.
  form->mnViewTels();
  EXPECT_TRUE(toolLines(*form).empty());
  EXPECT_EQ(form->lList()->property("tag").toString(), "mnViewTels_Click");
}

TEST_F(EditorWindow, RenderLoadsEveryCardAndTimesOnTheClock) {
  std::vector<double> readings{10.2, 13.9};  // 3.7 s: whole seconds are shown
  env.seconds = [&readings] {
    const double now = readings.front();
    // The last reading stays in the vector, so a further call returns 13.9 again instead of taking
    // front() of an empty vector.
    if (readings.size() > 1) readings.erase(readings.begin());
    return now;
  };
  form = std::make_unique<Form2>(env);
  // The counters are shown first; otherwise the check that rendering hides the list would prove
  // nothing.
  form->mnStat();
  form->mnViewRender();
  EXPECT_TRUE(form->lList()->isHidden());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Потребовалось 3 секунд(ы)"));
  // The cards are loaded one after another, and the last one stays open.
  EXPECT_EQ(form->CurrentCart().CartId, "G00005");
}

TEST_F(EditorWindow, ComparisonAndLogotypeWindowsAreOneEach) {
  form->mnCartsCompare();
  QWidget* compare = form->CompareWindow();
  ASSERT_NE(compare, nullptr);
  EXPECT_TRUE(compare->isVisible());
  EXPECT_FALSE(compare->isModal());
  // A second call must find the window already made, not build another beside it.
  form->mnCartsCompare();
  EXPECT_EQ(form->CompareWindow(), compare);

  form->mnLogotypes();
  QWidget* logos = form->LogotypesWindow();
  ASSERT_NE(logos, nullptr);
  EXPECT_TRUE(logos->isVisible());
  form->mnLogotypes();
  EXPECT_EQ(form->LogotypesWindow(), logos);
}

}  // namespace
