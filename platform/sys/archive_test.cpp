/*
 * Pins the archive's byte format and its refusals by comparing stored bytes with hand-written
 * ones, loading them back, and feeding it damaged input. The object tests go through Node, whose
 * record is a number, a child tag and, for one class name, a reference tag; testClasses() gives a
 * registry that builds Nodes under three names. A loading archive holds only a pointer to its
 * registry, so each object test keeps the registry in a local declared before the archive.
 */
#include "platform/sys/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::sys::Archive;
using platform::sys::ArchiveClassRegistry;
using platform::sys::ArchiveErrorKind;
using platform::sys::ArchiveObject;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytesOf(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

// Clamped to the size, so output that is too short shows up as a failed comparison and not as a
// read past the end.
Bytes prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

// A record of one number, an optional owned child and an optional reference to another object.
struct Node : ArchiveObject {
  std::string name = "CVTXLayer";
  std::int32_t value = 0;
  std::unique_ptr<Node> child;
  Node* ref = nullptr;
  // Must be set exactly when the name is "CVTXGroup": the reader decides by name whether a
  // reference follows, and a mismatch would shift every later field.
  bool writeRef = false;
  std::uint32_t schemaSeen = 0;

  std::string_view archiveClassName() const override { return name; }
  void serialize(Archive& a) override {
    if (a.isStoring()) {
      a.writeInt32(value);
      a.writeObject(child.get());
      if (writeRef) a.writeObject(ref);
      return;
    }
    schemaSeen = a.objectSchema();
    value = a.readInt32();
    // The child's record is read completely inside this call, so the schema above is taken first
    // and the reference tag comes after the whole child.
    child = a.readOwned<Node>();
    if (name == "CVTXGroup") ref = static_cast<Node*>(a.readObject(false));
  }
};

ArchiveClassRegistry testClasses() {
  ArchiveClassRegistry r = ArchiveClassRegistry::engine();
  // Only these three names get a factory; the other engine names stay known but cannot be created,
  // which BadTagsAreRefused relies on.
  for (const char* n : {"CVTXLayer", "CVTXLine", "CVTXGroup"}) {
    r.setFactory(n, [n] {
      auto node = std::make_unique<Node>();
      node->name = n;
      return node;
    });
  }
  return r;
}

}  // namespace

TEST(ArchiveStrings, LengthPrefixesFollowTheCountedForm) {
  struct Case { std::size_t length; Bytes head; };
  // The lengths sit on both sides of each change of form: 254 is the last single byte, 255 the
  // first with a word (0x00FF), and 0xFFFE the first with 32 bits, since that word is the wide
  // marker.
  const Case cases[] = {
      {0, bytesOf({0x00})},
      {254, bytesOf({0xFE})},
      {255, bytesOf({0xFF, 0xFF, 0x00})},
      {300, bytesOf({0xFF, 0x2C, 0x01})},
      {0xFFFE, bytesOf({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    Archive out;
    const std::string text(c.length, 'x');
    out.writeString(text);
    ASSERT_EQ(out.bytes().size(), c.head.size() + c.length) << c.length;
    EXPECT_EQ(prefix(out.bytes(), c.head.size()), c.head) << c.length;
    Archive in(out.bytes());
    EXPECT_EQ(in.readString(), text) << c.length;
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.remaining(), 0u);
  }
}

TEST(ArchiveStrings, WideFormReadsAsSystemText) {
  // The bytes are the escape FF, the marker 0xFFFE, the length 2 in a single byte, then 0x0041 and
  // 0x0042 as 16-bit units.
  Archive in(bytesOf({0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00}));
  EXPECT_EQ(in.readString(), "AB");
  EXPECT_FALSE(in.failed());
  // Cyrillic "Я" (U+042F) becomes its single code-page byte.
  Archive cyr(bytesOf({0xFF, 0xFE, 0xFF, 0x01, 0x2F, 0x04}));
  EXPECT_EQ(cyr.readString(), "\xDF");
}

TEST(ArchiveStrings, TruncationAndHostileLengths) {
  struct Case { const char* what; Bytes data; ArchiveErrorKind kind; };
  // The huge length decodes to 0xFFFFFFF0 with no bytes left, so it is refused before any string
  // is built. The cut wide body needs 4 bytes and has 3. The doubled marker is the one case of
  // wrong data rather than missing data.
  const Case cases[] = {
      {"short body", bytesOf({0x03, 'a', 'b'}), ArchiveErrorKind::EndOfFile},
      {"cut escape", bytesOf({0xFF, 0x2C}), ArchiveErrorKind::EndOfFile},
      {"huge length", bytesOf({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}), ArchiveErrorKind::EndOfFile},
      {"wide marker twice", bytesOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}), ArchiveErrorKind::BadData},
      {"wide body cut", bytesOf({0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42}), ArchiveErrorKind::EndOfFile},
  };
  for (const auto& c : cases) {
    Archive in(c.data);
    EXPECT_EQ(in.readString(), "") << c.what;
    EXPECT_EQ(in.error().kind, c.kind) << c.what;
  }
}

TEST(ArchiveCounts, WordOrEscapedDword) {
  struct Case { std::uint32_t n; Bytes bytes; };
  const Case cases[] = {
      {0, bytesOf({0x00, 0x00})},
      {0xFFFE, bytesOf({0xFE, 0xFF})},
      {0xFFFF, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    Archive out;
    out.writeCount(c.n);
    EXPECT_EQ(out.bytes(), c.bytes) << c.n;
    // readCount() refuses a count that the remaining bytes cannot hold. This size leaves exactly n
    // bytes after the count, the largest count it accepts.
    Bytes data(c.bytes.size() + std::size_t{c.n}, 0);  // room for that many one-byte elements
    std::copy(c.bytes.begin(), c.bytes.end(), data.begin());
    Archive in(data);
    EXPECT_EQ(in.readCount(), c.n);
    EXPECT_FALSE(in.failed());
  }
}

TEST(ArchiveCounts, CountsTheDataCannotHoldAreRefusedBeforeAllocating) {
  Archive in(bytesOf({0x10, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}));  // 16 elements of 8 bytes? only 8 bytes left
  EXPECT_EQ(in.readCount(8), 0u);
  EXPECT_EQ(in.error().kind, ArchiveErrorKind::BadData);

  Archive neg(bytesOf({0, 0, 0, 0}));
  EXPECT_FALSE(neg.checkCount(-1, 1));
  EXPECT_EQ(neg.error().kind, ArchiveErrorKind::BadData);

  Archive ok(bytesOf({1, 2, 3, 4}));
  // Four bytes hold two elements of two bytes, so 2 is the last accepted count and 3 the first
  // refused.
  EXPECT_TRUE(ok.checkCount(2, 2));
  EXPECT_FALSE(ok.checkCount(3, 2));
}

TEST(ArchiveNumbers, LittleEndianRoundTripAndStickyEndOfFile) {
  Archive out;
  out.writeByte(0xAB);
  out.writeWord(0x1234);
  out.writeInt32(-2);
  out.writeDouble(0.5);
  out.writeInt64(0x0102030405060708LL);
  // Byte, word and 32-bit integer take 1 + 2 + 4 = 7 bytes, low byte first; -2 is 0xFFFFFFFE.
  EXPECT_EQ(prefix(out.bytes(), 7), bytesOf({0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF}));
  // The double fills bytes 7 to 14; 0.5 is 0x3FE0000000000000, so its two non-zero bytes come
  // last.
  EXPECT_EQ(Bytes(out.bytes().begin() + 7, out.bytes().begin() + 15),
            bytesOf({0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));

  Archive in(out.bytes());
  EXPECT_EQ(in.readByte(), 0xAB);
  EXPECT_EQ(in.readWord(), 0x1234);
  EXPECT_EQ(in.readInt32(), -2);
  EXPECT_EQ(in.readDouble(), 0.5);
  EXPECT_EQ(in.readInt64(), 0x0102030405060708LL);
  EXPECT_FALSE(in.failed());
  // Everything has been read, so this one runs past the end and answers zero.
  EXPECT_EQ(in.readInt32(), 0);
  EXPECT_EQ(in.error().kind, ArchiveErrorKind::EndOfFile);
  // The first failure stays, later reads answer nothing.
  in.fail(ArchiveErrorKind::BadData, "later");
  EXPECT_EQ(in.error().kind, ArchiveErrorKind::EndOfFile);
  EXPECT_TRUE(in.readRaw(0).empty());
}

TEST(ArchiveObjects, TwoObjectsOfOneClassShareTheClassTag) {
  Node a, b;
  a.value = 7;
  b.value = 8;
  Archive out;
  out.writeObject(&a);
  out.writeObject(&b);
  out.writeObject(&a);       // back-reference: object index 2
  out.writeObject(nullptr);  // null reference
  // The new-class tag, schema 1 and the name length 9; the name follows. The class becomes index 1
  // and `a` index 2.
  Bytes expected = bytesOf({0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00});
  for (char c : std::string("CVTXLayer")) expected.push_back(static_cast<std::uint8_t>(c));
  for (int x : {7, 0, 0, 0, 0, 0}) expected.push_back(static_cast<std::uint8_t>(x));  // value, no child
  // 0x8001 refers to class index 1 in place of the name, then come the value 8 and a null child.
  // `b` becomes index 3.
  for (int x : {0x01, 0x80, 8, 0, 0, 0, 0, 0}) expected.push_back(static_cast<std::uint8_t>(x));
  for (int x : {0x02, 0x00, 0x00, 0x00}) expected.push_back(static_cast<std::uint8_t>(x));
  EXPECT_EQ(out.bytes(), expected);

  const auto classes = testClasses();
  Archive in(out.bytes(), classes);
  auto ra = in.readOwned<Node>();
  auto rb = in.readOwned<Node>();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->value, 7);
  EXPECT_EQ(rb->value, 8);
  EXPECT_EQ(ra->schemaSeen, 1u);
  // A plain reference answers the very object that `ra` owns; asking for it as owned would be
  // refused.
  EXPECT_EQ(in.readObject(false), ra.get());
  EXPECT_EQ(in.readObject(false), nullptr);
  EXPECT_FALSE(in.failed());
}

TEST(ArchiveObjects, IndexesPastTheWordRangeUseTheDwordEscape) {
  // 0x8000 objects fill indexes 2..0x8001 after their class; the next class takes 0x8002.
  std::vector<Node> many(0x8000);
  Node line1, line2;
  line1.name = line2.name = "CVTXLine";
  Archive out;
  for (auto& n : many) out.writeObject(&n);
  out.writeObject(&line1);
  // line1 has just introduced the class name, so the bytes from here on start with a class
  // reference.
  const std::size_t at = out.bytes().size();
  out.writeObject(&line2);
  out.writeObject(&many.back());  // object index 0x8001
  const Bytes& b = out.bytes();
  // The escape 0x7FFF, then 0x80008002: the class bit with index 0x8002.
  EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 6), bytesOf({0xFF, 0x7F, 0x02, 0x80, 0x00, 0x80}));
  // The same escape, then 0x00008001 without the class bit, so this is an object reference.
  EXPECT_EQ(Bytes(b.end() - 6, b.end()), bytesOf({0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00}));

  const auto classes = testClasses();
  Archive in(b, classes);
  std::vector<std::unique_ptr<Node>> back;
  // The two extra objects are line1 and line2. All are kept in `back`, because the last tag refers
  // to one of them.
  for (std::size_t i = 0; i < many.size() + 2; ++i) back.push_back(in.readOwned<Node>());
  ASSERT_FALSE(in.failed()) << in.error().text;
  EXPECT_EQ(back.back()->name, "CVTXLine");
  EXPECT_EQ(in.readObject(false), back[many.size() - 1].get());
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(ArchiveObjects, BadTagsAreRefused) {
  const auto classes = testClasses();
  // Builds a new-class tag with schema 1, the name and then the record bytes. The length goes into
  // one byte with a zero above it, so names must stay below 256 characters.
  auto tagged = [](std::string name, Bytes tail) {
    Bytes b = bytesOf({0xFF, 0xFF, 0x01, 0x00, static_cast<int>(name.size()), 0x00});
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Case { const char* what; Bytes data; bool owned; ArchiveErrorKind kind; };
  // In the last two cases the layer's class is index 1 and the layer itself index 2. Its child tag
  // 2 finds a real object, already registered while its record is being read, and fails on
  // ownership; tag 1 finds a class and fails as a bad index before ownership is looked at.
  const Case cases[] = {
      {"unknown class name", tagged("CFoo", {}), true, ArchiveErrorKind::BadClass},
      {"known name without a factory", tagged("CVTXText", {}), true, ArchiveErrorKind::BadClass},
      {"object index beyond the map", bytesOf({0x05, 0x00}), false, ArchiveErrorKind::BadIndex},
      {"class index beyond the map", bytesOf({0x03, 0x80}), false, ArchiveErrorKind::BadIndex},
      {"big index beyond the map", bytesOf({0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}), false, ArchiveErrorKind::BadIndex},
      {"truncated record", tagged("CVTXLayer", bytesOf({1, 0})), true, ArchiveErrorKind::EndOfFile},
      {"truncated class name", bytesOf({0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'C'}), true, ArchiveErrorKind::EndOfFile},
      {"child refers back to its owner", tagged("CVTXLayer", bytesOf({0, 0, 0, 0, 0x02, 0x00})), true,
       ArchiveErrorKind::BadData},
      {"class index used as object", tagged("CVTXLayer", bytesOf({0, 0, 0, 0, 0x01, 0x00})), true,
       ArchiveErrorKind::BadIndex},
  };
  for (const auto& c : cases) {
    Archive in(c.data, classes);
    EXPECT_EQ(in.readObject(c.owned), nullptr) << c.what;
    EXPECT_EQ(in.error().kind, c.kind) << c.what;
  }
}

TEST(ArchiveObjects, NotOwnedReferencesMayPointBackAndDeepNestingStops) {
  const auto classes = testClasses();
  // A group whose owned child is a layer and whose reference names that child (index 4).
  Node group;
  group.name = "CVTXGroup";
  group.child = std::make_unique<Node>();
  group.child->value = 5;
  group.ref = group.child.get();
  group.writeRef = true;
  Archive out;
  // Indexes in writing order: group class 1, group 2, layer class 3, layer 4. The child is written
  // first, so the reference after it is only a back-reference.
  out.writeObject(&group);
  Archive in(out.bytes(), classes);
  auto g = in.readOwned<Node>();
  ASSERT_TRUE(g) << in.error().text;
  EXPECT_EQ(g->ref, g->child.get());
  EXPECT_EQ(g->child->value, 5);

  // Nesting one level beyond the guard is refused without exhausting the stack.
  Node root;
  Node* tip = &root;
  // The root and 256 descendants make 257 nested records, one more than the reader accepts.
  // Writing has no such limit, so the archive can be built here.
  for (int i = 0; i < Archive::kMaxDepth; ++i) {
    tip->child = std::make_unique<Node>();
    tip = tip->child.get();
  }
  Archive deep;
  deep.writeObject(&root);
  Archive din(deep.bytes(), classes);
  EXPECT_EQ(din.readObject(true), nullptr);
  EXPECT_EQ(din.error().kind, ArchiveErrorKind::BadData);
}

TEST(ArchiveClassRegistry, HoldsExactlyTheEngineClasses) {
  auto& r = ArchiveClassRegistry::engine();
  EXPECT_EQ(r.names().size(), 18u);
  for (const char* n : {"CVTXLayer", "CVTXPattern", "CVTXLibraryType", "CVTXRootType"}) EXPECT_TRUE(r.isKnown(n)) << n;
  // Changes are tried on a copy, so the shared registry stays as it was for other tests.
  ArchiveClassRegistry copy = r;
  // A factory cannot add a name: the list given at construction is final.
  EXPECT_FALSE(copy.setFactory("CVTXObject", [] { return std::unique_ptr<ArchiveObject>(); }));
  EXPECT_FALSE(copy.isKnown("CVTXType"));
}
