/*
 * Stores records into a byte buffer, or loads them from its own copy of the caller's bytes;
 * `storing_` decides which calls have an effect. Numbers, lengths and tags pass through put() and
 * take(), which do nothing once an error is set. Classes and objects are numbered as they are met:
 * a class at its first use, an object just before its record. The loader rebuilds the same numbers
 * from the positions of entries in `loaded_`, so records must be read in exactly the order they
 * were written.
 */
#include "platform/sys/archive.h"

#include "platform/text/cp1251.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::sys {

namespace {

// The scalar functions copy a value's bytes as they lie in memory, so the stored byte order is the
// host's.
static_assert(std::endian::native == std::endian::little, "the archive is written for little-endian hosts");

// Tag words of the class-tagged object encoding.
constexpr std::uint16_t kNullTag = 0x0000;
// As a class reference this word would mean index 0x7FFF; writeIndexTag sends that index through
// the 32-bit form, so the two cannot be confused.
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;           // high bit of a word tag: a class reference
constexpr std::uint16_t kBigObjectTag = 0x7FFF;       // escape: a 32-bit tag follows
constexpr std::uint32_t kBigClassTag = 0x80000000u;   // high bit of a 32-bit tag: a class reference
// Class names are short ASCII identifiers; a longer one is not ours.
constexpr std::uint16_t kMaxClassNameLength = 64;
// Every class written by us carries schema 1.
constexpr std::uint16_t kWrittenSchema = 1;

// String length escapes.
constexpr std::uint8_t kByteEscape = 0xFF;
constexpr std::uint16_t kWordEscape = 0xFFFF;
// Lengths of 0xFFFE and 0xFFFF cannot stand in the word, since the reader would take them for the
// marker or the escape.
constexpr std::uint16_t kWideMarker = 0xFFFE;

const char* describe(ArchiveErrorKind kind) {
  switch (kind) {
    case ArchiveErrorKind::EndOfFile: return "unexpected end of file";
    case ArchiveErrorKind::BadIndex: return "bad object index";
    case ArchiveErrorKind::BadClass: return "bad class";
    case ArchiveErrorKind::BadSchema: return "bad schema";
    case ArchiveErrorKind::BadData: return "bad data";
    case ArchiveErrorKind::None: break;
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Class registry

ArchiveClassRegistry::ArchiveClassRegistry(std::vector<std::string> names) : names_(std::move(names)) {}

// One shared, mutable instance, built on the first call. A factory set on it reaches every archive
// that uses the default registry, while a copy keeps its own factories.
ArchiveClassRegistry& ArchiveClassRegistry::engine() {
  static ArchiveClassRegistry registry({
      "CVTXLayer",
      // shapes
      "CVTXLine", "CVTXPolygon", "CVTXRectangle", "CVTXArc", "CVTXText", "CVTXGroup", "CVTXPattern",
      // classes of shapes
      "CVTXFolderType", "CVTXRootType", "CVTXGroupType", "CVTXLineType", "CVTXPolygonType",
      "CVTXRectangleType", "CVTXTextType", "CVTXArcType", "CVTXPatternType", "CVTXLibraryType",
  });
  return registry;
}

bool ArchiveClassRegistry::isKnown(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// A second call for the same name replaces the earlier factory.
bool ArchiveClassRegistry::setFactory(std::string_view name, Factory factory) {
  if (!isKnown(name)) return false;
  factories_[std::string(name)] = std::move(factory);
  return true;
}

std::unique_ptr<ArchiveObject> ArchiveClassRegistry::create(std::string_view name) const {
  auto it = factories_.find(name);
  // An empty std::function would throw when called, so it counts as no factory.
  if (it == factories_.end() || !it->second) return nullptr;
  return it->second();
}

// ---------------------------------------------------------------------------------------------
// Archive basics

Archive::Archive() : storing_(true) {}

Archive::Archive(std::span<const std::uint8_t> data, const ArchiveClassRegistry& classes)
    : storing_(false), data_(data.begin(), data.end()), classes_(&classes) {
  // With this entry in place, loaded_.size() is the index that the next class or object gets.
  loaded_.emplace_back();  // index 0: the null reference
}

std::size_t Archive::remaining() const { return storing_ ? 0 : data_.size() - pos_; }

// None is ignored, so an error cannot be cleared through this call.
void Archive::fail(ArchiveErrorKind kind, std::string text) {
  if (failed() || kind == ArchiveErrorKind::None) return;
  error_.kind = kind;
  error_.text = text.empty() ? describe(kind) : std::move(text);
}

// All or nothing: when fewer than n bytes remain, the position does not move and `out` is left
// untouched.
bool Archive::take(std::size_t n, std::uint8_t* out) {
  if (failed() || storing_) return false;
  if (n > remaining()) {
    fail(ArchiveErrorKind::EndOfFile);
    return false;
  }
  // An empty vector may hand over a null pointer, which memcpy does not accept even for zero
  // bytes.
  if (n) std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

void Archive::put(const void* p, std::size_t n) {
  if (failed() || !storing_) return;
  const auto* b = static_cast<const std::uint8_t*>(p);
  data_.insert(data_.end(), b, b + n);
}

// A failed read answers zero, which a caller can tell from a stored zero only by asking failed().
// The copy through bytes is needed because the read position need not be aligned for the type.
#define QELVAR_ARCHIVE_SCALAR(Name, Type)               \
  void Archive::write##Name(Type v) { put(&v, sizeof v); } \
  Type Archive::read##Name() {                          \
    std::uint8_t b[sizeof(Type)];                       \
    if (!take(sizeof b, b)) return Type{};              \
    Type v;                                             \
    std::memcpy(&v, b, sizeof v);                       \
    return v;                                           \
  }
QELVAR_ARCHIVE_SCALAR(Byte, std::uint8_t)
QELVAR_ARCHIVE_SCALAR(Word, std::uint16_t)
QELVAR_ARCHIVE_SCALAR(Int32, std::int32_t)
QELVAR_ARCHIVE_SCALAR(UInt32, std::uint32_t)
QELVAR_ARCHIVE_SCALAR(Int64, std::int64_t)
QELVAR_ARCHIVE_SCALAR(Float, float)
QELVAR_ARCHIVE_SCALAR(Double, double)
#undef QELVAR_ARCHIVE_SCALAR

void Archive::writeRaw(std::span<const std::uint8_t> block) { put(block.data(), block.size()); }

std::vector<std::uint8_t> Archive::readRaw(std::size_t size) {
  if (failed()) return {};
  // Checked before the vector is built, so a false size costs no allocation; take() would notice
  // only afterwards.
  if (size > remaining()) {
    fail(ArchiveErrorKind::EndOfFile);
    return {};
  }
  std::vector<std::uint8_t> out(size);
  take(size, out.data());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Strings and counts

void Archive::writeString(std::string_view text) {
  // Three forms by length: 10 is the byte 0A, 300 becomes FF 2C 01, and 70000 (0x11170) becomes FF
  // FF FF 70 11 01 00.
  const auto n = text.size();
  if (n < kByteEscape) {
    writeByte(static_cast<std::uint8_t>(n));
  } else if (n < kWideMarker) {
    writeByte(kByteEscape);
    writeWord(static_cast<std::uint16_t>(n));
  } else {
    writeByte(kByteEscape);
    writeWord(kWordEscape);
    if (n >= 0xFFFFFFFFu) {
      fail(ArchiveErrorKind::BadData, "string too long for the archive");
      return;
    }
    writeUInt32(static_cast<std::uint32_t>(n));
  }
  put(text.data(), n);
}

std::uint32_t Archive::readStringLength(bool& wide) {
  wide = false;
  // The wide marker may come once, before the length proper.
  for (int round = 0; round < 2; ++round) {
    // The bytes FF FE FF 02 set `wide` in the first round and answer 2 in the second; that length
    // counts 16-bit units, not bytes. At the end of the data the reads answer zero, so the caller
    // must check failed() before using the result.
    const std::uint8_t b = readByte();
    if (b < kByteEscape) return b;
    const std::uint16_t w = readWord();
    if (w == kWideMarker) {
      if (wide) break;  // the marker twice
      wide = true;
      continue;
    }
    if (w < kWideMarker) return w;
    // Only 0xFFFF is left here, the escape to a 32-bit length.
    return readUInt32();
  }
  fail(ArchiveErrorKind::BadData, "bad string length");
  return 0;
}

std::string Archive::readString() {
  bool wide = false;
  const std::uint32_t n = readStringLength(wide);
  if (failed()) return {};
  // Widened before doubling: in 32 bits a length of 0x80000000 would wrap to 0 and pass the check
  // below.
  const std::uint64_t bytes = wide ? std::uint64_t(n) * 2 : n;
  if (bytes > remaining()) {
    fail(ArchiveErrorKind::EndOfFile);
    return {};
  }
  if (!wide) {
    std::string s(n, '\0');
    take(n, reinterpret_cast<std::uint8_t*>(s.data()));
    return s;
  }
  std::u16string u(n, u'\0');
  for (auto& c : u) c = readWord();
  return text::fromUtf16(u);
}

void Archive::writeCount(std::uint32_t n) {
  // 0xFFFF is the escape, so that count itself needs the long form.
  if (n < 0xFFFF) {
    writeWord(static_cast<std::uint16_t>(n));
    return;
  }
  writeWord(0xFFFF);
  writeUInt32(n);
}

std::uint32_t Archive::readCount(std::size_t minElementBytes) {
  std::uint32_t n = readWord();
  if (n == 0xFFFF) n = readUInt32();
  if (failed()) return 0;
  return checkCount(n, minElementBytes) ? n : 0;
}

bool Archive::checkCount(std::int64_t n, std::size_t minElementBytes) {
  if (failed()) return false;
  if (n < 0) {
    fail(ArchiveErrorKind::BadData, "negative count");
    return false;
  }
  // Dividing the remaining bytes avoids the overflow that multiplying n could cause, and the floor
  // of 1 prevents a division by zero. With 20 bytes left and elements of 8, the limit is 2.
  const std::size_t each = std::max<std::size_t>(minElementBytes, 1);
  if (static_cast<std::uint64_t>(n) > remaining() / each) {
    fail(ArchiveErrorKind::BadData, "count larger than the data");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Class-tagged objects

void Archive::writeIndexTag(std::uint32_t index, bool classTag) {
  // Class index 1 is written as 0x8001 and object index 2 as 0x0002. Index 0x7FFF already takes
  // the long form, because as a word it is the escape itself.
  if (index < kBigObjectTag) {
    writeWord(static_cast<std::uint16_t>(classTag ? (kClassTag | index) : index));
    return;
  }
  writeWord(kBigObjectTag);
  writeUInt32(classTag ? (kBigClassTag | index) : index);
}

void Archive::writeObject(const ArchiveObject* object) {
  if (failed() || !storing_) return;
  if (!object) {
    writeWord(kNullTag);
    return;
  }
  // Identity is the address, so stored objects must stay alive and in place while the archive is
  // written; another object at a reused address would come out as a reference to the first.
  if (auto it = storedObjects_.find(object); it != storedObjects_.end()) {
    writeIndexTag(it->second, false);
    return;
  }
  const std::string name(object->archiveClassName());
  if (auto it = storedClasses_.find(name); it != storedClasses_.end()) {
    writeIndexTag(it->second, true);
  } else {
    if (name.empty() || name.size() > kMaxClassNameLength) {
      fail(ArchiveErrorKind::BadClass, "class name cannot be written");
      return;
    }
    writeWord(kNewClassTag);
    writeWord(kWrittenSchema);
    writeWord(static_cast<std::uint16_t>(name.size()));
    put(name.data(), name.size());
    storedClasses_.emplace(name, nextIndex_++);
  }
  // Registered before the record is written, so a reference from inside it, even to the object
  // itself, becomes a back-reference instead of endless recursion. readNewObject keeps the same
  // order.
  storedObjects_.emplace(object, nextIndex_++);
  // The record itself may write further objects; it must not change this one.
  const_cast<ArchiveObject*>(object)->serialize(*this);
}

ArchiveObject* Archive::readObject(bool owned) {
  if (failed() || storing_) return nullptr;
  const std::uint16_t tag = readWord();
  if (failed()) return nullptr;
  if (tag == kNewClassTag) {
    const std::uint16_t schema = readWord();
    const std::uint16_t length = readWord();
    if (failed()) return nullptr;
    if (length == 0 || length > kMaxClassNameLength) {
      fail(ArchiveErrorKind::BadClass, "bad class name length");
      return nullptr;
    }
    const auto raw = readRaw(length);
    if (failed()) return nullptr;
    std::string name(raw.begin(), raw.end());
    if (!classes_->isKnown(name)) {
      fail(ArchiveErrorKind::BadClass, "unknown class " + name);
      return nullptr;
    }
    LoadedEntry entry;
    entry.isClass = true;
    entry.className = name;
    entry.schema = schema;
    loaded_.push_back(std::move(entry));
    ++nextIndex_;
    return readNewObject(name, schema, owned);
  }

  // Both tag sizes are brought to the 32-bit layout, so the code below handles one form: the word
  // 0x8001 turns into 0x80000001.
  std::uint32_t full = tag;
  if (tag == kBigObjectTag) {
    full = readUInt32();
  } else if (tag & kClassTag) {
    full = kBigClassTag | (tag & ~kClassTag);
  }
  if (failed()) return nullptr;

  if (!(full & kBigClassTag)) {
    if (full == 0) return nullptr;  // null reference
    if (full >= loaded_.size()) {
      fail(ArchiveErrorKind::BadIndex);
      return nullptr;
    }
    const LoadedEntry& e = loaded_[full];
    if (e.isClass || !e.object) {
      fail(ArchiveErrorKind::BadIndex, "reference to something that is not an object");
      return nullptr;
    }
    // Handing the same pointer out as owned again would give the object two owners.
    if (owned) {
      fail(ArchiveErrorKind::BadData, "second reference to an owned object");
      return nullptr;
    }
    return e.object;
  }

  const std::uint32_t classIndex = full & ~kBigClassTag;
  if (classIndex == 0 || classIndex >= loaded_.size()) {
    fail(ArchiveErrorKind::BadIndex);
    return nullptr;
  }
  if (!loaded_[classIndex].isClass) {
    fail(ArchiveErrorKind::BadClass, "class reference to an object");
    return nullptr;
  }
  // Copied, because reading the record adds entries to loaded_ and may move the existing ones.
  const std::string name = loaded_[classIndex].className;
  const std::uint32_t schema = loaded_[classIndex].schema;
  return readNewObject(name, schema, owned);
}

ArchiveObject* Archive::readNewObject(const std::string& className, std::uint32_t schema, bool owned) {
  // depth_ counts the records now open, so 256 may nest and the 257th is refused before it is
  // created.
  if (depth_ >= kMaxDepth) {
    fail(ArchiveErrorKind::BadData, "objects nested too deeply");
    return nullptr;
  }
  std::unique_ptr<ArchiveObject> object = classes_->create(className);
  if (!object) {
    fail(ArchiveErrorKind::BadClass, "cannot create " + className);
    return nullptr;
  }
  // Kept as an index, since nested reads may grow loaded_ and invalidate a reference to the entry.
  const std::size_t index = loaded_.size();
  LoadedEntry entry;
  entry.object = object.get();
  loaded_.push_back(std::move(entry));
  ++nextIndex_;

  // Nested objects set their own schema; restoring the outer one keeps objectSchema() right for
  // the fields that follow a child.
  const std::uint32_t outerSchema = currentSchema_;
  currentSchema_ = schema;
  ++depth_;
  object->serialize(*this);
  --depth_;
  currentSchema_ = outerSchema;

  if (failed()) {
    loaded_[index].object = nullptr;  // gone: nothing may refer to it any more
    return nullptr;
  }
  // loaded_ keeps the plain pointer for later back-references, so the caller must keep the object
  // alive while records may still refer to it.
  if (owned) return object.release();
  unowned_.push_back(std::move(object));
  return unowned_.back().get();
}

}  // namespace platform::sys
