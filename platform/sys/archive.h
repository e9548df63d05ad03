#pragma once
// The serialisation archive of the engine's files: little-endian numbers, counted strings, element
// counts, raw blocks and class-tagged objects over one index space per archive.
//
// Errors are sticky: the first failure is kept, every later read answers zero or empty and writes
// nothing more, so a record reader reads its fields in a row and checks `failed()` once. Nothing that
// a hostile file holds can make a read allocate more than the bytes that remain.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::sys {

enum class ArchiveErrorKind {
  None,
  EndOfFile,  // a read ran past the last byte
  BadIndex,   // an object or class reference beyond what the archive has read so far
  BadClass,   // a class name nobody can create, or an object of an unexpected class
  BadSchema,  // a schema number the reading object cannot handle
  BadData,    // anything else that cannot be right (counts, lengths, nesting, values)
};

struct ArchiveError {
  ArchiveErrorKind kind = ArchiveErrorKind::None;
  std::string text;  // for BadData: what was wrong; otherwise a short default description
};

class Archive;

// An object that can travel through an archive tagged with its class name.
class ArchiveObject {
 public:
  virtual ~ArchiveObject() = default;
  virtual std::string_view archiveClassName() const = 0;
  virtual void serialize(Archive& archive) = 0;
};

// The run-time classes that an archive may create by name while reading. Only the listed names can
// ever be created; the classes attach their factories once they exist.
class ArchiveClassRegistry {
 public:
  using Factory = std::function<std::unique_ptr<ArchiveObject>()>;

  explicit ArchiveClassRegistry(std::vector<std::string> names);

  // The engine's eighteen serialisable classes (layer, shapes, classes), without factories.
  static ArchiveClassRegistry& engine();

  const std::vector<std::string>& names() const { return names_; }
  bool isKnown(std::string_view name) const;
  // False when the name is not one of the registry's names.
  bool setFactory(std::string_view name, Factory factory);
  // Null when the name is unknown or has no factory yet.
  std::unique_ptr<ArchiveObject> create(std::string_view name) const;

 private:
  std::vector<std::string> names_;
  std::map<std::string, Factory, std::less<>> factories_;
};

class Archive {
 public:
  // Deeper nesting of objects than this is refused: no file of ours comes close, and recursive
  // readers must not run out of stack on a crafted file.
  static constexpr int kMaxDepth = 256;

  // An archive that stores into memory.
  Archive();
  // An archive that loads from a copy of `data`, creating objects through `classes`.
  explicit Archive(std::span<const std::uint8_t> data,
                   const ArchiveClassRegistry& classes = ArchiveClassRegistry::engine());

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool isStoring() const { return storing_; }
  bool isLoading() const { return !storing_; }

  // The bytes stored so far.
  const std::vector<std::uint8_t>& bytes() const { return data_; }
  // Bytes a loading archive has not read yet.
  std::size_t remaining() const;

  bool failed() const { return error_.kind != ArchiveErrorKind::None; }
  const ArchiveError& error() const { return error_; }
  // Records the first failure; later ones are ignored.
  void fail(ArchiveErrorKind kind, std::string text = {});

  // Folder that relative paths inside the archive's records resolve against (the file's folder).
  const std::string& baseFolder() const { return baseFolder_; }
  void setBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }

  // --- numbers ---
  void writeByte(std::uint8_t v);
  void writeWord(std::uint16_t v);
  void writeInt32(std::int32_t v);
  void writeUInt32(std::uint32_t v);
  void writeInt64(std::int64_t v);
  void writeFloat(float v);
  void writeDouble(double v);
  std::uint8_t readByte();
  std::uint16_t readWord();
  std::int32_t readInt32();
  std::uint32_t readUInt32();
  std::int64_t readInt64();
  float readFloat();
  double readDouble();

  // --- raw blocks ---
  void writeRaw(std::span<const std::uint8_t> block);
  // Reads exactly `size` bytes; EndOfFile (and an empty result) when fewer remain.
  std::vector<std::uint8_t> readRaw(std::size_t size);

  // --- counted strings (single-byte system text) ---
  void writeString(std::string_view text);
  // Also reads the wide form (UTF-16), converted to the system code page.
  std::string readString();

  // --- element counts ---
  void writeCount(std::uint32_t n);
  // A count of elements that each take at least `minElementBytes` in the archive; a count that the
  // remaining bytes cannot hold is BadData (0 is answered), so callers may reserve it safely.
  std::uint32_t readCount(std::size_t minElementBytes = 1);
  // The same check for counts stored in other forms (a 32-bit integer before a list); negative
  // counts are BadData too. Answers whether the count is acceptable.
  bool checkCount(std::int64_t n, std::size_t minElementBytes);

  // --- class-tagged objects ---
  // Writes a null reference, a back-reference to an object already written, or the class tag
  // and the object's record. The schema written is 1 for every class.
  void writeObject(const ArchiveObject* object);
  // Reads one class-tagged object. With `owned`, the caller becomes the object's only owner, so a
  // back-reference to an object read earlier is BadData. Without, the answer is only a reference:
  // an object read earlier, or a new one that the archive keeps and frees when it is destroyed.
  // When a new object's record fails it is deleted and null is answered.
  ArchiveObject* readObject(bool owned);
  // An owned object of class T (or derived); another class is BadClass.
  template <class T>
  std::unique_ptr<T> readOwned() {
    ArchiveObject* o = readObject(true);
    if (!o) return nullptr;
    if (auto* t = dynamic_cast<T*>(o)) return std::unique_ptr<T>(t);
    delete o;
    fail(ArchiveErrorKind::BadClass, "unexpected class");
    return nullptr;
  }
  // The schema number of the class tag of the object whose record is being read (0 outside).
  std::uint32_t objectSchema() const { return currentSchema_; }
  // Nesting of objects being read right now.
  int depth() const { return depth_; }

 private:
  bool take(std::size_t n, std::uint8_t* out);
  void put(const void* p, std::size_t n);
  std::uint32_t readStringLength(bool& wide);
  void writeIndexTag(std::uint32_t index, bool classTag);
  ArchiveObject* readNewObject(const std::string& className, std::uint32_t schema, bool owned);

  bool storing_;
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  ArchiveError error_;
  std::string baseFolder_;
  const ArchiveClassRegistry* classes_ = nullptr;

  // One index space shared by classes and objects, starting at 1 (0 is the null reference).
  std::uint32_t nextIndex_ = 1;
  std::unordered_map<const ArchiveObject*, std::uint32_t> storedObjects_;
  std::unordered_map<std::string, std::uint32_t> storedClasses_;
  struct LoadedEntry {
    ArchiveObject* object = nullptr;  // for an object index
    std::string className;            // for a class index
    std::uint32_t schema = 0;
    bool isClass = false;
  };
  std::vector<LoadedEntry> loaded_;  // index → entry, entry 0 unused
  std::vector<std::unique_ptr<ArchiveObject>> unowned_;  // new objects met through references
  std::uint32_t currentSchema_ = 0;
  int depth_ = 0;
};

}  // namespace platform::sys
