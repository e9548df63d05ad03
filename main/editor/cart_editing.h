#pragma once
// The card editor's work on cards, apart from its window: the card list, the save with its
// verified copy in "carts-new", new organisation and building cards, the delete into "carts-x",
// the structural edits, the tag choice and the misc rows. Form2 gathers its controls into a
// record, hands it here and shows what comes back, so every rule below holds for any front end.
//
// Texts are system text (Windows-1251). Folders carry no trailing separator requirement.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/cards/cart_record.h"
#include "main/cards/cart_table.h"
#include "main/cards/read_cart.h"
#include "main/cards/rubric_names.h"
#include "platform/sys/messagebox.h"

namespace torvel_editor {

// The card list of the search panel: its lines, sorted as text, and the count it shows.
struct CartList {
  std::vector<std::string> lines;
  long count = 0;
};

// mode "" lists by search text, "date" by file time. fileTime gives a card file's modification
// time (local), or nothing when the file cannot be examined.
using FileTime = std::function<std::optional<std::time_t>(const std::string& path)>;
CartList BuildCartList(const CartTable& carts, const std::string& searchText, bool withC, bool withG,
                       const std::string& mode, const FileTime& fileTime);
// The id of a search or rubric line (characters 6 to 11 of "000  CH8001  name"); the second
// two-blank field in general.
std::string LineCartId(const std::string& line);
// The lines of the cards filed under a rubric, as the rubric-usage list gives them.
std::vector<std::string> RubricCartLines(const CartTable& carts, const std::string& rubricId);

// What the editor asks of the program around it.
struct EditorEnv {
  std::string dataFolder;       // holds "carts", "carts-new", "carts-x"
  CartReaderContext reader;     // the same reader start-up uses, with the page builder
  CartTable* carts = nullptr;   // the program's card table; a save puts the card there
  std::function<void(const platform::sys::MessageBoxRequest&)> message;
  // Broken card data read back from disk: editor mode's fatal path.
  std::function<void(const CardFault& fault, const std::string& path)> fatal;
};

std::string CartFolder(const EditorEnv& env);
std::string CartsNewFolder(const EditorEnv& env);
std::string CartsXFolder(const EditorEnv& env);

// What the author typed, before the record takes it: positions are texts, line breaks may stand
// anywhere. The office names and hours lose their line breaks here; the about text keeps them as
// "\n" (the writer's rule).
void NormaliseTyped(CartRecord& card);

// The reason a typed record cannot become a card the reader takes back, naming the address,
// office or row; empty when it can. Also sets every address's position numbers from its texts.
std::string CheckForSave(CartRecord& card, const CartReaderContext& reader);

// The save: checks, writes the card file whole, refreshes its copy in carts-new (replaced only
// by a verified whole copy), reads the card back into `current` and puts it into the card table.
// false when nothing was written (refused, or the file could not be written); `current` and the
// card file are then unchanged.
bool SaveCart(const EditorEnv& env, const CartRecord& typed, CartRecord& current);

// Reads a card file afresh (page included). Broken data goes to env.fatal; nothing on failure.
std::optional<CartRecord> LoadCart(const EditorEnv& env, const std::string& path);

// The first free "CHnnnn.txt" (8000..9999, free in carts, carts-x and carts-new), written with
// the organisation skeleton by exclusive create; its path, or empty (with the message shown).
std::string NewOrganisationCart(const EditorEnv& env);
// True for "G" and five digits, the only captions a building card is made of.
bool IsBuildingCaption(const std::string& caption);
// The building card's path, written with the building skeleton when missing or empty; empty
// when the caption names no building.
std::string NewBuildingCart(const EditorEnv& env, const std::string& caption);
// Moves the card file into carts-x; false (with the message shown) when it stays.
bool DeleteCart(const EditorEnv& env, const CartRecord& current);

// Structural edits on a record (the window saves around them).
void AddAddress(CartRecord& card);
bool RemoveAddress(CartRecord& card, std::size_t address);  // false: the only one
void AddOffice(CartRecord& card, std::size_t address);
void RemoveOffice(CartRecord& card, std::size_t address, std::size_t office);
void AddContact(CartRecord& card, std::size_t address, std::size_t office);
void RemoveContact(CartRecord& card, std::size_t address, std::size_t office, std::size_t contact);
void AddMisc(CartRecord& card, const std::string& lastKind, const std::string& clipboard);
void RemoveMisc(CartRecord& card, std::size_t row);

// The misc keys in their list order, the value lists of "тип" and "проект".
const std::vector<std::string>& MiscKeys();
// The offered values for a key; null when the key offers none (the list keeps what it had).
const std::vector<std::string>* MiscValueList(const std::string& key);
// The index in MiscKeys of a key, without regard to case; -1 for none.
int MiscKeyIndex(const std::string& key);
// The eleven contact kinds, and the index of a kind without regard to case (-1 for none).
const std::vector<std::string>& ContactKinds();
int ContactKindIndex(const std::string& kind);
// The name of a building card made from its street and house rows.
std::string StreetHouseName(const std::string& street, const std::string& house);

// The tag list: its mode and lines, and the two-step rubric choice.
class TagList {
 public:
  enum class Mode { Normal, Level1, Level2 };

  Mode mode() const { return mode_; }
  const std::vector<std::string>& lines() const { return lines_; }
  int selected() const { return selected_; }
  void Select(int line) { selected_ = (line >= 0 && line < static_cast<int>(lines_.size())) ? line : -1; }

  // Shows a card's tags; an unfinished choice ends, so no rubric lands on another card.
  void Show(const CartRecord& card, const RubricNames& names);
  void BeginAdd(const RubricNames& names);
  // A click on a line; in level 2 the rubric joins the card (true when the card changed).
  bool Click(int line, CartRecord& card, const RubricNames& names);
  void Delete(CartRecord& card);
  void Up(CartRecord& card, const RubricNames& names);
  void Down(CartRecord& card, const RubricNames& names);

  static std::string TagLine(const std::string& id, const RubricNames& names);

 private:
  void Refill(const CartRecord& card, const RubricNames& names);

  Mode mode_ = Mode::Normal;
  int level1_ = 0;
  std::vector<std::string> lines_;
  int selected_ = -1;
};

// Rounds halves to even, as the scroll range wants.
long RoundHalfEven(double value);
// Scroll maximum and large change of the card frame for its height and the bar's.
struct ScrollRange {
  long max = 0;
  long largeChange = 1;
};
ScrollRange CardScrollRange(long frameHeight, long barHeight);

}  // namespace torvel_editor
