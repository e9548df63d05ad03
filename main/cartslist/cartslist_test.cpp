/*
 * Tests the result list at its three levels: the list that lays out the labels, the frame that
 * adds a margin and shifts the list's events, and the container that scrolls the frame and tells
 * clicks from drags. Fixture holds the cards, the map lookup and a folder of logo files; cards are
 * added first, then arrays() turns their indexes into the parallel arrays that AddLines takes.
 * Scrolling runs on a fake clock, so time passes when a test advances it. At the end, pictures are
 * compared with stored ones, and a list filled repeatedly is compared with fresh ones.
 */
#include "main/cartslist/torvel_scartslist_sc.h"

#include <gtest/gtest.h>

#include "main/cards/map_object_lookup.h"
#include "platform/gfx/fonts.h"
#include "platform/text/cp1251.h"
#include "platform/ui/widgets_app_for_tests.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace cartslist;
using platform::text::fromUtf8;
using Kind = torvel_cartslist::Kind;

// Object 9 is the stop "Рынок" served by routes 3, 6 and 7.
class StopMap final : public MapObjectLookup {
 public:
  std::string Street(std::int32_t id) const override { return id == 9 ? fromUtf8("Рынок") : ""; }
  std::string House(std::int32_t id) const override { return id == 9 ? "3 6 7" : ""; }
};

// A one-colour GIF whose codes never outgrow three bits: a clear code before every second pixel.
QByteArray gif(int width, int height) {
  QByteArray out("GIF89a");
  // GIF stores its 16-bit numbers low byte first: 500 is written as F4 01.
  auto word = [&](int v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
  word(width);
  word(height);
  out.append(char(0x81)).append(char(0)).append(char(0));  // a 4-colour table
  // The length is given because the table contains zero bytes, at which a plain string literal
  // would end. Colour 0 is the one the pixels use.
  out.append(QByteArray("\x20\x40\x80\xff\xff\xff\0\0\0\0\0\0", 12));
  out.append(',');
  word(0);
  word(0);
  word(width);
  word(height);
  // A minimum code size of 2 makes 4 the clear code and 5 the end code, and lets codes start at
  // three bits.
  out.append(char(0)).append(char(2));
  QByteArray data;
  std::uint32_t bits = 0;
  int count = 0;
  auto code = [&](int c) {
    // Codes are packed from the lowest bit up. After 4, 0, 4 the buffer holds 4 + 4 * 64 = 260 in
    // nine bits: the byte 04 goes out and a single 1 bit stays for the next codes.
    bits |= std::uint32_t(c) << count;
    count += 3;
    while (count >= 8) {
      data.append(char(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  for (int i = 0; i < width * height; ++i) {
    // A decoder adds table entries as codes arrive and widens its codes once the table fills up.
    // Clearing before every second pixel keeps the table from getting there, so the fixed step of
    // 3 bits stays right.
    if (i % 2 == 0) code(4);
    code(0);
  }
  code(5);
  // The last code may end inside a byte; the unused high bits are zero.
  if (count > 0) data.append(char(bits & 0xFF));
  // A data block carries its size in one byte, so it can hold no more than 255 bytes.
  for (int at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    out.append(char(block.size())).append(block);
  }
  // A block of size 0 ends the picture data and the semicolon ends the file.
  out.append(char(0)).append(';');
  return out;
}

// Has to outlive the lists made from it, because data() hands out the addresses of the table and
// the map and a callback that holds this.
struct Fixture {
  QTemporaryDir dir;
  CartTable carts;
  StopMap map;
  std::vector<std::string> logged;

  Fixture() {
    // Qt needs its application object before any widget is created.
    platform::ui::ensureWidgetsApp();
    platform::gfx::setupFonts();
    QDir(dir.path()).mkdir("logotypes");
    // Named in lower case while the card is CA0003, so the logo is found only if letter case does
    // not matter. At 500 pixels it is also wider than the 401-pixel list.
    QFile wide(dir.path() + "/logotypes/ca0003.gif");
    wide.open(QIODevice::WriteOnly);
    wide.write(gif(500, 40));
    wide.close();
    QFile small(dir.path() + "/logotypes/CA0005.GIF");
    small.open(QIODevice::WriteOnly);
    small.write(gif(120, 30));
    small.close();
    // The file exists but cannot be decoded, which is a different case from a missing logo.
    QFile bad(dir.path() + "/logotypes/CA0004.GIF");
    bad.open(QIODevice::WriteOnly);
    bad.write("not a picture");
  }

  ListData data(bool kiosk = false) {
    return {&carts, &map, dir.path().toStdString() + "/", kiosk, [this](const std::string& l) { logged.push_back(l); }};
  }

  long add(const char* id, const char* name, std::string cls = "3") {
    CartRecord c;
    c.CartId = id;
    c.Name = fromUtf8(name);
    c.SortClass = std::move(cls);
    // The index that Append returns is the one that carts[] and arrays() use; in a new fixture the
    // first card has index 1.
    return carts.Append(c);
  }

  // Four arrays that run in parallel, with one element per list entry in each.
  struct Arrays {
    StringArray name{1, {}}, cart{1, {}};
    VbArray<std::int32_t> image{1, {}}, index{1, {}};
  };
  Arrays arrays(std::vector<long> indexes) {
    Arrays a;
    for (long i : indexes) {
      const CartRecord& c = carts[i];
      // The sort class travels as the first character of the name: class 3 and "Кафе" become
      // "3Кафе". The list is expected to show the name without it.
      a.name.items.push_back(c.SortClass + c.Name);
      a.cart.items.push_back(c.CartId);
      a.image.items.push_back(c.LogoSize);
      a.index.items.push_back(static_cast<std::int32_t>(i));
    }
    return a;
  }
};

// Gives null when the entry has no such element, which some tests use to check that a part is
// absent. Callers that expect the part dereference the result directly.
QLabel* element(torvel_cartslist& list, Kind kind, int entry) {
  for (const auto& e : list.elements())
    if (e.kind == kind && e.entry == entry) return qobject_cast<QLabel*>(e.widget);
  return nullptr;
}

struct Seen {
  std::vector<std::string> calls;
};

// The callbacks keep a reference to seen, so it must live as long as events can arrive. A press on
// entry 1 at 23,21 is kept as "down 1 23,21", with fractions of a pixel cut off.
void record(torvel_cartslist::Events& events, Seen& seen) {
  auto note = [&seen](const char* what) {
    return [&seen, what](int index, const platform::ui::MouseEvent& e) {
      seen.calls.push_back(std::string(what) + " " + std::to_string(index) + " " + std::to_string(int(e.x)) + "," +
                           std::to_string(int(e.y)));
    };
  };
  events.MouseDown = note("down");
  events.MouseMove = note("move");
  events.MouseUp = note("up");
}

TEST(ResultList, HeightsStartWrapStrikeAndKiosk) {
  for (bool kiosk : {false, true}) {
    Fixture f;
    f.add("CA0001", "Кафе");
    torvel_cartslist list(f.data(kiosk));
    list.resize(401, 10);
    int reported = -1;
    list.events().Complete = [&](int h) { reported = h; };
    // The same single card is added twice, before and after Clear, because the place of the first
    // name depends on whether the list was ever cleared. The heights below belong to the second
    // filling.
    auto a = f.arrays({1});
    list.AddLines(a.name, a.cart, a.image, a.index);
    EXPECT_EQ(element(list, Kind::Name, 1)->y(), 7) << "a list never cleared starts at 7";
    list.Clear();
    list.AddLines(a.name, a.cart, a.image, a.index);
    const int h = element(list, Kind::Name, 1)->height();
    // Desktop and kiosk differ by 10 pixels of height here, and the Strip element is expected in
    // kiosk mode alone.
    EXPECT_EQ(reported, kiosk ? h + 12 : h + 2) << kiosk;
    EXPECT_EQ(list.height(), reported);
    EXPECT_EQ(element(list, Kind::Strip, 1) != nullptr, kiosk);
  }
  Fixture f;
  // Sort class 6 is what makes this name struck through; the second card keeps the default class
  // 3. The name is also long enough to wrap at 386 pixels, so its label must be taller than the
  // one-line label below.
  f.add("CA0001", "Очень длинное название организации, которое не помещается в одну строку списка", "6");
  f.add("CA0002", "Кафе");
  torvel_cartslist list(f.data());
  list.resize(401, 10);
  auto a = f.arrays({1, 2});
  list.AddLines(a.name, a.cart, a.image, a.index);
  QLabel* longName = element(list, Kind::Name, 1);
  EXPECT_EQ(longName->width(), 386);
  EXPECT_GT(longName->height(), element(list, Kind::Name, 2)->height());
  EXPECT_TRUE(longName->font().strikeOut());
  EXPECT_FALSE(element(list, Kind::Name, 2)->font().strikeOut());
  EXPECT_EQ(element(list, Kind::Name, 2)->text(), QString::fromUtf8("Кафе"));
  EXPECT_EQ(element(list, Kind::Number, 2)->text(), QString("2  "));
}

// Read off the drawn list: every name's text starts at one x and every number ends at one x.
TEST(ResultList, NumbersKeepOneColumnFromOneToAHundred) {
  Fixture f;
  std::vector<long> all;
  // All hundred cards have the same name, so a shift of the name column can come only from numbers
  // with one, two or three digits.
  for (int k = 1; k <= 100; ++k) all.push_back(f.add("CA0001", "Кафе"));
  torvel_cartslist list(f.data());
  list.resize(401, 10);
  auto a = f.arrays(all);
  list.AddLines(a.name, a.cart, a.image, a.index);
  const QImage shot = list.grab().toImage();
  // The leftmost blue pixel and the rightmost grey one in an entry's name row.
  auto columns = [&](int k) {
    const QRect row = element(list, Kind::Name, k)->geometry();
    // Both start values lie outside the picture, so the first matching pixel replaces them.
    int blue = shot.width(), grey = -1;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // Blue counts when it exceeds red by more than 60. Grey needs three channels within 8 of
        // each other and a red value under 235, which leaves a white background out.
        if (c.blue() > c.red() + 60) blue = std::min(blue, x);
        if (c.red() < 235 && std::abs(c.red() - c.blue()) < 8 && std::abs(c.red() - c.green()) < 8) grey = std::max(grey, x);
      }
    return std::pair{blue, grey};
  };
  const auto [nameX, numberEnd] = columns(1);
  ASSERT_LT(numberEnd, nameX) << "the number stands left of the name";
  // These entries include both sides of the steps from 9 to 10 and from 99 to 100, where the
  // number gets a digit longer.
  for (int k : {2, 9, 10, 11, 55, 99, 100}) {
    const auto [blue, grey] = columns(k);
    EXPECT_NEAR(blue, nameX, 1) << "entry " << k;
    EXPECT_NEAR(grey, numberEnd, 1) << "entry " << k;
  }
}

TEST(ResultList, StopsDescriptionsLogosAndPresses) {
  Fixture f;
  // Becoming a stop line takes several parts together: the stop mark, the type in Misc and the
  // address index 9. StopMap answers for that index with the name "Рынок" and the routes "3 6 7".
  const long stop = f.add("G00009", "Остановка", "1");
  f.carts[stop].StopMark = StopMarkText();
  f.carts[stop].Addresses = {AddressRecord{}};
  f.carts[stop].Addresses[0].Idx = "9";
  f.carts[stop].Misc = {{fromUtf8("тип"), fromUtf8("остановка")}};
  const long empty = f.add("G00010", "Дом", "1");
  f.carts[empty].Misc = {{fromUtf8("тип"), ""}};
  const long logo = f.add("CA0003", "Лого");
  f.carts[logo].LogoSize = 100;
  f.carts[logo].Announce1 = fromUtf8("Скидки");
  const long badLogo = f.add("CA0004", "Без лого");
  f.carts[badLogo].LogoSize = 100;
  torvel_cartslist list(f.data());
  list.resize(401, 10);
  Seen seen;
  record(list.events(), seen);
  // The card with the broken logo is listed twice, as entries 4 and 5, yet the log below holds its
  // message once.
  auto a = f.arrays({stop, empty, logo, badLogo, badLogo});
  list.AddLines(a.name, a.cart, a.image, a.index);

  QLabel* stopLine = element(list, Kind::Name, 1);
  EXPECT_EQ(stopLine->text(), QString::fromUtf8("«Рынок»"));
  EXPECT_FALSE(stopLine->font().underline());
  EXPECT_EQ(element(list, Kind::Description, 1)->text(), QString::fromUtf8("Остановка маршрутов 3, 6, 7"));
  EXPECT_EQ(element(list, Kind::Description, 2), nullptr) << "a description of CR LF only is not shown";
  QWidget* picture = nullptr;
  for (const auto& e : list.elements())
    if (e.kind == Kind::Logo) {
      EXPECT_EQ(e.entry, 3);
      picture = e.widget;
    }
  ASSERT_NE(picture, nullptr);
  // The picture is centred even though it is too wide: (401 - 500) / 2 is -49 in integer division,
  // so both sides are cut off.
  EXPECT_EQ(picture->x(), (401 - 500) / 2);
  EXPECT_EQ(f.logged, (std::vector<std::string>{"Logo    Bad    CA0004"}));

  struct Press {
    QWidget* on;
    std::string expect;
  } presses[] = {
      {stopLine, ""},  // a stop's name takes no press
      {element(list, Kind::Number, 1), "1"},
      {element(list, Kind::Announce, 3), "3"},
      {picture, "3"},
      {element(list, Kind::Name, 4), "4"},
  };
  for (const auto& p : presses) {
    seen.calls.clear();
    // The mouse goes to the list and not to the label, so the list itself has to find out which
    // entry lies at this point.
    const QPoint at = p.on->geometry().center();
    platform::ui::sendMouse(&list, platform::ui::MouseAction::Press, at.x(), at.y());
    platform::ui::sendMouse(&list, platform::ui::MouseAction::Release, at.x(), at.y());
    const std::string pos = std::to_string(at.x()) + "," + std::to_string(at.y());
    if (p.expect.empty())
      EXPECT_TRUE(seen.calls.empty());
    else
      EXPECT_EQ(seen.calls, (std::vector<std::string>{"down " + p.expect + " " + pos, "up " + p.expect + " " + pos}));
  }
  seen.calls.clear();
  // Unlike the press on the same name above, a move over it must be reported.
  platform::ui::sendMouse(&list, platform::ui::MouseAction::Move, stopLine->x() + 30, stopLine->y() + 2);
  EXPECT_EQ(seen.calls.size(), 1u) << "a stop's name still reports moves";
}

TEST(ResultListFrame, GrowsWithTheListAndMovesItsEvents) {
  Fixture f;
  f.add("CA0001", "Кафе");
  torvel_scartslist frame(f.data());
  frame.resize(437, 10);
  Seen seen;
  record(frame.events(), seen);
  auto a = f.arrays({1});
  frame.Clear();
  frame.AddLines(a.name, a.cart, a.image, a.index);
  EXPECT_EQ(frame.height(), frame.list().height() + 40);
  // The frame takes 18 pixels on the left and on the right, which makes 36 in width, while its
  // height exceeds the list's by 40.
  EXPECT_EQ(frame.list().width(), 437 - 36);
  EXPECT_EQ(frame.list().pos(), QPoint(18, 18));
  platform::ui::sendMouse(&frame.list(), platform::ui::MouseAction::Press, 5, 3);
  platform::ui::sendMouse(&frame, platform::ui::MouseAction::Press, 5, 3);
  // The press at 5,3 on the list arrives shifted by its position, as 5 + 18 and 3 + 18. The press
  // on the frame's own margin keeps its coordinates and carries index 0.
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"down 1 23,21", "down 0 5,3"}));
}

// A filled scrolling list with its clock. The widget is declared after the fixture and the clock,
// so it is destroyed before the two objects it was given.
struct Container {
  Fixture f;
  platform::ui::FakeScheduler clock;
  std::unique_ptr<torvel_scartslist_sc> sc;
  std::vector<std::string> seen;

  Container(int entries, int height, double threshold = 5) {
    std::vector<long> all;
    for (int i = 0; i < entries; ++i) all.push_back(f.add("CA0001", "Кафе"));
    sc = std::make_unique<torvel_scartslist_sc>(f.data(), clock, threshold);
    platform::ui::resizeNow(sc.get(), 437, height);
    // The events are connected before the list is filled, so anything reported during filling
    // would be recorded too.
    sc->events().EntryClick = [this](int i) { seen.push_back("click " + std::to_string(i)); };
    sc->events().ScrollStart = [this] { seen.push_back("start"); };
    sc->events().ScrollStop = [this] { seen.push_back("stop"); };
    auto a = f.arrays(all);
    sc->Clear();
    sc->AddLines(a.name, a.cart, a.image, a.index);
  }
  QWidget* list() { return &sc->frame().list(); }
  // Entry k's name line, in the container's pixels.
  QPoint entry(int k) { return list()->mapTo(sc.get(), element(sc->frame().list(), Kind::Name, k)->geometry().center()); }
  // A pointer action at a point of the container, delivered to the list as the window system would
  // once the press has landed on it (the list moves under a finger that stays put).
  void at(platform::ui::MouseAction action, QPoint p) {
    // Converted anew for each action, since the list may have moved since the last one while the
    // finger's place in the container is what counts.
    const QPoint local = list()->mapFrom(sc.get(), p);
    platform::ui::sendMouse(list(), action, local.x(), local.y());
  }
  // Steps are relative: 0,-10 twice and then 0,-12 end 32 pixels above the start. Without steps
  // this is a tap, a press and a release at the same point.
  void drag(QPoint from, std::vector<QPoint> steps) {
    at(platform::ui::MouseAction::Press, from);
    QPoint p = from;
    for (QPoint d : steps) at(platform::ui::MouseAction::Move, p += d);
    at(platform::ui::MouseAction::Release, p);
  }
};

TEST(ResultListContainer, ClicksDragsAndTheThreshold) {
  struct Case {
    // The threshold itself counts as a drag: with 5, a way of 4 still clicks and a way of 5 does
    // not.
    double threshold;
    int moved;
    bool clicks;
  } cases[] = {{5, 4, true}, {5, 5, false}, {10, 9, true}, {10, 10, false}};
  for (const auto& c : cases) {
    Container box(40, 300, c.threshold);
    const QPoint at = box.entry(2);
    // The way is split so that neither half reaches the threshold, as in 5 = 2 + 3. The container
    // must therefore measure from the press and not from the last move.
    box.drag(at, {QPoint(c.moved / 2, 0), QPoint(c.moved - c.moved / 2, 0)});
    EXPECT_EQ(!box.seen.empty() && box.seen[0] == "click 2", c.clicks) << c.threshold << " " << c.moved;
  }
  // Two entries fit into 600 pixels, so there is nothing to scroll. A drag of 20 must then neither
  // move the list nor click, while a drag of 1 is still a click.
  Container shortList(2, 600);
  EXPECT_TRUE(shortList.sc->state().ScrollLocked);
  EXPECT_FALSE(shortList.sc->indicator().isVisible());
  shortList.drag(shortList.entry(1), {QPoint(0, 20)});
  EXPECT_EQ(shortList.sc->state().ScrollOffset, 0);
  shortList.drag(shortList.entry(1), {QPoint(0, 1)});
  platform::ui::sendMouse(shortList.sc.get(), platform::ui::MouseAction::Press, 200, 590);
  platform::ui::sendMouse(shortList.sc.get(), platform::ui::MouseAction::Release, 200, 590);
  EXPECT_EQ(shortList.seen, (std::vector<std::string>{"click 1"})) << "the background below the list is no entry";
}

TEST(ResultListContainer, FlickGlidesToTheEndAndATapDoesNotStopIt) {
  Container box(40, 300);
  const std::int64_t end = box.sc->state().maxOffset();
  ASSERT_GT(end, 200);
  box.drag(box.entry(3), {QPoint(0, -10), QPoint(0, -10), QPoint(0, -12)});
  // Of the 32 pixels dragged, the first step of 10 does not count, which leaves 22. Another 11
  // have been added when drag() returns, although the clock has not been advanced yet.
  EXPECT_EQ(box.sc->state().ScrollOffset, 32 - 10 + 11);  // the first step only catches the finger
  EXPECT_EQ(box.seen, (std::vector<std::string>{"start"}));
  box.clock.advance(40);
  EXPECT_EQ(box.sc->state().Speed, 10);
  // A tap mid-glide: no click, and the glide goes on with its speed.
  box.drag(QPoint(100, 150), {});
  EXPECT_EQ(box.seen, (std::vector<std::string>{"start", "stop", "start"}));
  EXPECT_EQ(box.sc->state().Speed, 9);
  box.clock.advance(2000);
  EXPECT_FALSE(box.sc->gliding());
  EXPECT_EQ(box.seen, (std::vector<std::string>{"start", "stop", "start", "stop"}));
  EXPECT_EQ(box.sc->state().Speed, 0);

  // A strong flick stops exactly at the bottom.
  Container far(40, 300);
  far.drag(far.entry(3), {QPoint(0, -10), QPoint(0, -60)});
  far.clock.advance(4000);
  EXPECT_EQ(far.sc->state().ScrollOffset, far.sc->state().maxOffset());
  // The frame moves up by the offset, so its y is the negative of it.
  EXPECT_EQ(far.sc->frame().y(), -far.sc->state().maxOffset());
  EXPECT_EQ(far.seen, (std::vector<std::string>{"start", "stop"}));
}

TEST(ResultListContainer, HeldButtonSpeedsUpAndStopsAtTheBottom) {
  Container box(100, 300);
  std::vector<std::int64_t> steps;
  box.sc->ScrollDownStart();
  std::int64_t last = box.sc->state().ScrollOffset;
  // Pressing the button scrolls at once, before any time has passed, so this first offset is
  // itself the first step of the series, 2.
  steps.push_back(last);
  // The limit of 6000 ms ends the loop even if the bottom is never reached. Steps of 2 ms are
  // short enough to see single movements, and turns without one are skipped below.
  for (int ms = 0; ms < 6000 && box.sc->state().ScrollOffset < box.sc->state().maxOffset(); ms += 2) {
    box.clock.advance(2);
    const std::int64_t step = box.sc->state().ScrollOffset - last;
    last = box.sc->state().ScrollOffset;
    // A speed is noted when it changes, so many equal steps in a row leave one number in the list.
    if (step > 0 && (steps.empty() || steps.back() != step)) steps.push_back(step);
  }
  box.clock.advance(2);
  EXPECT_EQ(box.sc->state().ScrollOffset, box.sc->state().maxOffset());
  const std::vector<std::int64_t> speeds = {2, 4, 6, 8, 10, 14, 18, 24};
  ASSERT_GE(steps.size(), 4u);
  // The last step may be cut short by the end.
  steps.pop_back();
  // Compared with as many speeds as were reached, because the list may end before the highest of
  // them.
  EXPECT_EQ(steps, std::vector<std::int64_t>(speeds.begin(), speeds.begin() + static_cast<long>(steps.size())));
  box.clock.advance(100);
  EXPECT_EQ(box.sc->state().ScrollOffset, box.sc->state().maxOffset());
  // AddLines shows the new list from the top.
  auto a = box.f.arrays({1, 2});
  // The box still stands at the bottom from the scrolling above, so the offset 0 expected below
  // cannot be left over from the start.
  box.sc->Clear();
  box.sc->AddLines(a.name, a.cart, a.image, a.index);
  EXPECT_EQ(box.sc->state().ScrollOffset, 0);
  EXPECT_EQ(box.sc->frame().y(), 0);
}

// Screenshots against checked-in goldens: more than 0.5 % of the pixels differing by more than 8
// in a channel fails, and the actual picture is written beside the build. QELVAR_UPDATE_SCREENS=1
// writes the goldens instead.
void expectMatchesGolden(const QImage& shot, const std::string& name) {
  namespace fs = std::filesystem;
  // Both pictures are brought to the same pixel format, so that differences come from the drawing
  // and not from the way it was stored.
  const QImage actual = shot.convertToFormat(QImage::Format_RGB32);
  const fs::path golden = fs::path(QELVAR_TESTDATA) / "screens" / (name + ".png");
  if (std::getenv("QELVAR_UPDATE_SCREENS") != nullptr) {
    ASSERT_TRUE(actual.save(QString::fromStdString(golden.string())));
    return;
  }
  const QImage expected = QImage(QString::fromStdString(golden.string())).convertToFormat(QImage::Format_RGB32);
  // A failed ASSERT leaves this function but not the test that called it, so the caller goes on
  // with its next picture.
  ASSERT_FALSE(expected.isNull()) << "no golden " << golden;
  const char* build = std::getenv("QELVAR_BINARY_DIR");
  const fs::path out = fs::path(build != nullptr ? build : ".") / "screens";
  fs::create_directories(out);
  const std::string kept = (out / (name + ".actual.png")).string();
  // The picture is saved inside the message, which is evaluated only when the sizes differ. The
  // pixel loop below needs equal sizes, because it reads both pictures at the same coordinates.
  ASSERT_EQ(actual.size(), expected.size()) << name << (actual.save(QString::fromStdString(kept)) ? " " : "") << kept;
  long different = 0;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
      // The largest of the three channel differences decides, so a pixel counts once however many
      // channels are off.
      if (std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))}) > 8)
        ++different;
    }
  // For a picture of 437 by 420 the limit is 917.7 pixels, so 918 differing ones fail.
  if (different > 0.005 * actual.width() * actual.height()) {
    actual.save(QString::fromStdString(kept));
    ADD_FAILURE() << name << ": " << different << " pixels differ, actual picture " << kept;
  }
}

TEST(ResultListScreens, FiveEntriesDesktopAndKiosk) {
  for (bool kiosk : {false, true}) {
    Fixture f;
    const long stop = f.add("G00009", "Остановка", "1");
    f.carts[stop].StopMark = StopMarkText();
    f.carts[stop].Addresses = {AddressRecord{}};
    f.carts[stop].Addresses[0].Idx = "9";
    f.carts[stop].Misc = {{fromUtf8("тип"), fromUtf8("остановка")}};
    f.add("CA0001", "Закрытая организация", "6");
    const long logo = f.add("CA0005", "Фирма с логотипом");
    f.carts[logo].LogoSize = 100;
    const long announced = f.add("CA0002", "Кафе «Берёзка»");
    f.carts[announced].Announce1 = fromUtf8("Скидка 10 % на обеды до конца месяца");
    const long building = f.add("G00010", "ул. Садовая, 10", "1");
    f.carts[building].Misc = {{fromUtf8("тип"), fromUtf8("жилой дом")}, {fromUtf8("этажей"), "9"},
                              {fromUtf8("провайдер"), fromUtf8("Тальвинск-Нет")}};
    platform::ui::FakeScheduler clock;
    torvel_scartslist_sc box(f.data(kiosk), clock, kiosk ? 10 : 5);
    platform::ui::resizeNow(&box, 437, 420);
    // The plain 2 is the index of the struck-through card, whose add() result was not kept; it was
    // the second one added.
    auto a = f.arrays({stop, 2, logo, announced, building});
    box.Clear();
    box.AddLines(a.name, a.cart, a.image, a.index);
    expectMatchesGolden(box.grab().toImage(), kiosk ? "list5_kiosk_437" : "list5_desktop_437");
  }
}

}  // namespace

namespace {

// What a list shows, element by element: kind, entry, place, text, font and whether it shows.
std::vector<std::string> shownElements(torvel_cartslist& list) {
  std::vector<std::string> out;
  for (const auto& e : list.elements()) {
    // Relies on the elements being QLabels: for another widget the cast gives null and the next
    // statement would dereference it.
    auto* l = qobject_cast<QLabel*>(e.widget);
    out.push_back(std::to_string(int(e.kind)) + " " + std::to_string(e.entry) + " " + std::to_string(l->x()) + "," +
                  std::to_string(l->y()) + " " + std::to_string(l->width()) + "x" + std::to_string(l->height()) + " " +
                  l->text().toStdString() + " " + l->font().toString().toStdString() + " " +
                  (l->wordWrap() ? "wrap " : "") + (l->isVisibleTo(&list) ? "shown" : "hidden") +
                  (l->pixmap().isNull() ? "" : " picture"));
  }
  return out;
}

}  // namespace

// Typing fills the list again and again: the labels of the last list are taken back, and what
// they show is what a list filled for the first time shows, whatever the entries before were.
TEST(ResultList, FilledAgainItShowsWhatAFreshListShowsWithoutNewLabels) {
  for (bool kiosk : {false, true}) {
    Fixture f;
    const long longName = f.add("CA0001", "Очень длинное название организации, которое не помещается в одну строку списка", "6");
    const long plain = f.add("CA0002", "Кафе");
    const long logo = f.add("CA0003", "Лого");
    f.carts[logo].LogoSize = 100;
    f.carts[logo].Announce1 = fromUtf8("Скидки");
    const long building = f.add("G00010", "Дом", "1");
    f.carts[building].Misc = {{fromUtf8("тип"), fromUtf8("жилой дом")}, {fromUtf8("этажей"), "9"}};
    // The order makes the list shrink, grow and become empty, and puts long names, logos and
    // descriptions where other entries stood before. A font, wrap setting or picture left over
    // from an earlier use would then show.
    const std::vector<std::vector<long>> lists = {
        {longName, logo, building, plain}, {plain, plain}, {building, logo, longName}, {logo}, {}, {longName, plain}};
    torvel_cartslist reused(f.data(kiosk));
    reused.resize(401, 10);
    int most = 0;
    for (const auto& entries : lists) {
      reused.Clear();
      auto a = f.arrays(entries);
      reused.AddLines(a.name, a.cart, a.image, a.index);
      torvel_cartslist fresh(f.data(kiosk));
      fresh.resize(401, 10);
      // Needed although the list is new, because a list that was never cleared starts at a
      // different height and the places would not match.
      fresh.Clear();
      fresh.AddLines(a.name, a.cart, a.image, a.index);
      EXPECT_EQ(shownElements(reused), shownElements(fresh)) << entries.size() << " entries, kiosk " << kiosk;
      // An empty list places nothing and keeps the height it had, so only a filled one is compared.
      if (!entries.empty()) EXPECT_EQ(reused.height(), fresh.height()) << entries.size() << " entries, kiosk " << kiosk;
      most = std::max(most, static_cast<int>(reused.elements().size()));
      // Nothing of an earlier list shows.
      int shown = 0;
      // The lists are not shown on screen, so isVisible would be false for all labels; isVisibleTo
      // tells whether a label would appear together with its list. Labels kept in reserve must
      // answer no.
      for (QLabel* l : reused.findChildren<QLabel*>()) shown += l->isVisibleTo(&reused);
      EXPECT_EQ(shown, static_cast<int>(reused.elements().size()));
    }
    // Labels from shorter lists are kept and taken again, so the total after six fillings equals
    // the largest number of elements seen at one time.
    EXPECT_EQ(static_cast<int>(reused.findChildren<QLabel*>().size()), most) << "no more labels than the longest list";
  }
}
