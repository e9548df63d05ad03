// Our Deflate64 against an independent one (7-Zip) in both directions, through zip files.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "main/codecs/deflate64.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Zip's number for Deflate64; ordinary Deflate is 8, so an entry packed that way stops the decode
// test at its method check.
constexpr std::uint16_t kMethodDeflate64 = 9;

Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Walks from the highest byte down so that the lowest ends up in the low bits: 50 4b 05 06 reads
// as 0x06054b50. The at() call makes a read past the end throw instead of returning junk.
std::uint32_t Le(const Bytes& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

void PutLe(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct ZipEntry {
  std::uint16_t method;
  std::uint32_t crc;
  std::uint32_t size;
  Bytes stream;
};

// The entries of a zip file, found through its central directory.
std::vector<ZipEntry> ReadZip(const Bytes& zip) {
  // The end record is 22 bytes when it has no comment, so this is the last place it can start; the
  // scan moves back over a trailing comment.
  std::size_t eocd = zip.size() - 22;
  while (Le(zip, eocd, 4) != 0x06054b50) --eocd;
  const std::uint32_t count = Le(zip, eocd + 10, 2);
  std::size_t at = Le(zip, eocd + 16, 4);
  std::vector<ZipEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(Le(zip, at, 4), 0x02014b50u);
    ZipEntry e{static_cast<std::uint16_t>(Le(zip, at + 10, 2)), Le(zip, at + 16, 4), Le(zip, at + 24, 4), {}};
    const std::uint32_t packed = Le(zip, at + 20, 4);
    const std::size_t local = Le(zip, at + 42, 4);
    // The name and extra lengths come from the local header itself, because its extra field may
    // differ in length from the directory's copy. The packed size comes from the directory, since
    // a local header may leave its sizes zero.
    const std::size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    e.stream.assign(zip.begin() + data, zip.begin() + data + packed);
    entries.push_back(e);
    at += 46 + Le(zip, at + 28, 2) + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
  }
  return entries;
}

// A one-entry zip holding a Deflate64 stream.
Bytes MakeZip(const std::string& name, const Bytes& stream, const Bytes& original) {
  const std::uint32_t crc = crc32(0, original.data(), static_cast<uInt>(original.size()));
  // These 26 bytes are laid out alike in the local header and the directory entry; the latter only
  // puts its "made by" field before them.
  const auto common = [&](Bytes& b) {
    PutLe(b, 21, 2);  // version needed: 2.1 for Deflate64
    PutLe(b, 0, 2);   // flags
    PutLe(b, kMethodDeflate64, 2);
    PutLe(b, 0, 2);        // time
    PutLe(b, 0x5921, 2);  // date 2024-09-01
    PutLe(b, crc, 4);
    PutLe(b, static_cast<std::uint32_t>(stream.size()), 4);
    PutLe(b, static_cast<std::uint32_t>(original.size()), 4);
    PutLe(b, static_cast<std::uint32_t>(name.size()), 2);
    PutLe(b, 0, 2);  // extra length
  };
  Bytes zip;
  PutLe(zip, 0x04034b50, 4);
  common(zip);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), stream.begin(), stream.end());
  // Taken before the directory entry is appended, since the end record needs both this offset and
  // the size measured after it.
  const std::size_t directory = zip.size();
  PutLe(zip, 0x02014b50, 4);
  PutLe(zip, 21, 2);  // made by
  common(zip);
  PutLe(zip, 0, 2);  // comment
  PutLe(zip, 0, 2);  // disk
  PutLe(zip, 0, 2);  // internal attributes
  PutLe(zip, 0, 4);  // external attributes
  PutLe(zip, 0, 4);  // local header offset
  zip.insert(zip.end(), name.begin(), name.end());
  const std::size_t directorySize = zip.size() - directory;
  PutLe(zip, 0x06054b50, 4);
  PutLe(zip, 0, 2);
  PutLe(zip, 0, 2);
  PutLe(zip, 1, 2);
  PutLe(zip, 1, 2);
  PutLe(zip, static_cast<std::uint32_t>(directorySize), 4);
  PutLe(zip, static_cast<std::uint32_t>(directory), 4);
  PutLe(zip, 0, 2);
  return zip;
}

bool Have7Zip() { return std::system("7zz i >/dev/null 2>&1") == 0; }

// Runs a command and returns its standard output; the exit status goes to `status`.
Bytes Capture(const std::string& command, int& status) {
  Bytes out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  // Reads until end of file before pclose, so the child can write all its output without being cut
  // off.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
  status = pclose(p);
  return out;
}

class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("deflate64_7zip_" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Deflate64With7Zip, ZipsMadeBy7ZipDecodeWithTheFlag) {
  const fs::path dir = DEFLATE64_SAMPLES_DIR;
  for (const char* name : {"text.zip", "far.zip", "runs.zip"}) {
    SCOPED_TRACE(name);
    const auto entries = ReadZip(ReadFile(dir / name));
    ASSERT_EQ(entries.size(), 1u);
    const ZipEntry& e = entries[0];
    ASSERT_EQ(e.method, kMethodDeflate64);
    // InflateBytes replaces its argument, so it works on a copy. The expected size is only a hint
    // to it, which is why size and CRC are checked separately.
    Bytes data = e.stream;
    EXPECT_EQ(mdlArcInflate::InflateBytes(data, static_cast<std::int32_t>(e.size), true, mdlArcInflate::kArchiveMaxOut), 0);
    EXPECT_EQ(data.size(), e.size);
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), e.crc);
  }
}

TEST(Deflate64With7Zip, OurStreamsPass7ZipsTestAndExtract) {
  if (!Have7Zip()) GTEST_SKIP() << "7zz is not installed";
  TempDir tmp;
  std::mt19937 rng(17);
  Bytes text;
  while (text.size() < 200000) {
    const std::string w = std::to_string(rng() % 5000) + (rng() % 3 ? " \xd3\xeb\xe8\xf6\xe0 " : "\r\nname=");
    text.insert(text.end(), w.begin(), w.end());
  }
  // The random block lands at 0, 50,000 and 90,000. The second copy lies 50,000 back, in the range
  // of distance code 31 (from 49,153), and the third 40,000 back, in that of code 30 (from
  // 32,769). The closing 70,000 zeros exceed the longest match of 65,538.
  Bytes far(20000);
  for (auto& b : far) b = static_cast<std::uint8_t>(rng());
  Bytes block = far;
  far.resize(50000, 0);
  far.insert(far.end(), block.begin(), block.end());
  far.resize(far.size() + 20000, 0);
  far.insert(far.end(), block.begin(), block.end());
  far.resize(far.size() + 70000, 0);
  const std::pair<const char*, Bytes> inputs[] = {
      {"text.bin", text}, {"far.bin", far}, {"equal.bin", Bytes(1000, 'a')}, {"empty.bin", {}}};
  for (const auto& [name, input] : inputs) {
    // Level 0 gives stored blocks, four or more for the text; 1 searches without look-ahead; 5 is
    // the writers' level; 9 keeps the longest position lists.
    for (int level : {0, 1, 5, 9}) {
      SCOPED_TRACE(testing::Message() << name << " level " << level);
      Bytes stream = input;
      mdlArcDeflate::DeflateBytes(stream, level, true);
      const fs::path zip = tmp.path() / (std::string(name) + std::to_string(level) + ".zip");
      const Bytes bytes = MakeZip(name, stream, input);
      // The temporary stream closes at the end of this statement, so the zip is fully on disk
      // before 7zz opens it.
      std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      int status = -1;
      Capture("7zz t '" + zip.string() + "' >/dev/null 2>&1", status);
      EXPECT_EQ(status, 0) << "7zz t failed";
      const Bytes extracted = Capture("7zz x -so '" + zip.string() + "' 2>/dev/null", status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(extracted, input);
    }
  }
}

}  // namespace
