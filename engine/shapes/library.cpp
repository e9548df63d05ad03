/*
 * Stores class libraries in files of their own and joins them to documents. InitLibrary reads a
 * file for a new library and attaches its classes to the layer once all checks have passed. When a
 * document is read, Serialize restores the settings and calls DoLoad, which reads the library file
 * again and then lays the document's shapes and local settings over its classes by GUID. Both ways
 * go through readLibraryFile, whose field order must match WriteLibraryFile. In DoLoad a library
 * file that can't be read is logged and doesn't fail the document.
 */
#include "engine/shapes/library.h"

#include "engine/document/aliases.h"
#include "engine/document/application.h"
#include "engine/document/strings.h"
#include "engine/shapes/class_kinds.h"

#include <fstream>
#include <iterator>

using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

constexpr std::int32_t kLibraryVersion = 1;
// One per-class record takes at least its GUID, flags, scales, an empty name and a shape count.
constexpr std::size_t kMinClassRecordBytes = 16 + 4 + 4 + 3 * 8 + 4 + 4 + 1 + 4 + 4;
constexpr std::size_t kGuidBytes = 16;

void logEntry(KvtLogMessageTypeEnum type, std::uint32_t id, std::initializer_list<std::string> args) {
  GetCOMApplication().GetAllLogs().Append(type, VTXGlobalNS::IDS_VTX, VTXGlobalNS::FormatVTXString(id, args));
}

// An empty file counts as read; rejecting its content is left to the archive. Earlier content of
// `out` is replaced, but only once the file is open.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// "maps/a.gcl" gives "maps"; a bare "a.gcl" gives an empty string.
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A library file read into `tree` (fields 1 to 9; the draw order too when `drawOrder` is given).
// The archive's failure says what went wrong.
void readLibraryFile(Archive& archive, CVTXRootType& tree, std::string& name, std::vector<GUID>* drawOrder) {
  // Must stay alive while the tree is read. DoLoad arrives here with Serialize's own guard still
  // in place, which leaves out children too; this one asks only for shapes to be left out, since
  // the child classes are what the file is read for.
  CVTXSerialize noShapes(kSerialNoShapes);
  const auto signature = archive.readRaw(kGuidBytes);
  // Checked before the bytes are used, because guidFromBytes needs all 16 of them.
  if (archive.failed()) return;
  if (platform::com::guidFromBytes(signature.data()) != kGraphicLibraryId) {
    archive.fail(ArchiveErrorKind::BadIndex, "not a graphic library file");
    return;
  }
  // Of the header only the name is kept. The version, the eight words of local time, the
  // description and the reserved fields are read just to reach the class tree.
  archive.readInt32();
  for (int i = 0; i < 8; ++i) archive.readWord();
  name = archive.readString();
  archive.readString();
  archive.readString();
  archive.readDouble();
  archive.readDouble();
  archive.readInt32();
  archive.readInt32();
  if (archive.failed()) return;
  tree.Serialize(archive);
  if (archive.failed() || !drawOrder) return;
  // Files of our own writer end with an empty draw order; older ones end right here.
  drawOrder->clear();
  if (archive.remaining() == 0) return;
  const std::int32_t count = archive.readInt32();
  if (!archive.checkCount(count, kGuidBytes)) return;
  for (std::int32_t i = 0; i < count && !archive.failed(); ++i) {
    const auto guid = archive.readRaw(kGuidBytes);
    if (!archive.failed()) drawOrder->push_back(platform::com::guidFromBytes(guid.data()));
  }
}

// Takes the classes under `from` out of it, in order.
CVTXTypeList takeChildren(CVTXType& from) {
  CVTXTypeList moved;
  while (CVTXType* child = from.RemoveHead()) {
    child->SetParentPtr(nullptr);
    moved.push_back(child);
  }
  return moved;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The file

std::vector<std::uint8_t> VTXGlobalNS::WriteLibraryFile(CVTXType& root, const LibraryFileHeader& header,
                                                        const std::array<std::uint16_t, 8>& localTime) {
  // Keeps shapes out of the file for as long as the tree is being written.
  CVTXSerialize noShapes(kSerialNoShapes);
  Archive archive;
  archive.writeRaw(platform::com::guidToBytes(kGraphicLibraryId));
  archive.writeInt32(kLibraryVersion);
  for (std::uint16_t w : localTime) archive.writeWord(w);
  archive.writeString(header.name);
  archive.writeString(header.description);
  // This string, the two reals and the two integers are placeholders that readLibraryFile steps
  // over one by one, so adding or dropping one here means the same change there.
  archive.writeString({});
  archive.writeDouble(0);
  archive.writeDouble(0);
  archive.writeInt32(0);
  archive.writeInt32(0);
  root.Serialize(archive);
  // An empty draw order, so that readers that expect the section find it.
  archive.writeInt32(0);
  return archive.bytes();
}

std::string CVTXLibraryType::resolvedStorage(const std::string& baseFolder) const {
  const std::string path = VTXGlobalNS::PathFromAlias(storage_);
  if (path.empty()) return {};
  // DoLoad passes the folder of the archive being read, and that wins. InitLibrary passes none and
  // so gets the document's folder, or an empty base when there is no document.
  std::string base = baseFolder;
  if (base.empty()) {
    if (const DocumentLink* doc = GetDoc()) base = doc->GetBaseFolder();
  }
  return VTXGlobalNS::ResolveAgainst(path, base);
}

bool CVTXLibraryType::InitLibrary() {
  // Cleared first so that each early return leaves the library marked as not loaded. Everything up
  // to the last check works on the local tree, which is why a failure leaves the layer as it was.
  checkState_ = false;
  const std::string path = resolvedStorage({});
  if (path.empty()) {
    error_ = VTXGlobalNS::FormatVTXString(VTXGlobalNS::IDS_LIBRARY_BAD_ALIAS, {storage_});
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(path, bytes)) {
    error_ = VTXGlobalNS::FormatVTXString(VTXGlobalNS::IDS_LIBRARY_OPEN_ERROR, {path});
    return false;
  }
  Archive archive(bytes);
  archive.setBaseFolder(folderOf(path));
  CVTXRootType tree;
  std::string name;
  readLibraryFile(archive, tree, name, nullptr);
  if (archive.failed()) {
    error_ = VTXGlobalNS::LoadVTXString(VTXGlobalNS::IDS_LIBRARY_FILE_ERROR);
    return false;
  }

  LayerLink* layer = GetLayer();
  CVTXTypeList fileClasses;
  tree.MapToList(fileClasses, false);
  std::string conflicts;
  if (layer) {
    // Collects every clash instead of stopping at the first, so the message names all pairs, one
    // per line. GUIDs must be unique in the layer because documents find library classes by them.
    for (const CVTXType* fileClass : fileClasses) {
      for (const CVTXType* own : layer->GetDrawOrder()) {
        if (own->GetGuid() == fileClass->GetGuid()) conflicts += fileClass->GetName() + " and " + own->GetName() + "\r\n";
      }
    }
  }
  if (!conflicts.empty()) {
    error_ = VTXGlobalNS::LoadVTXString(VTXGlobalNS::IDS_LIBRARY_CONFLICT) + "\r\n\r\n" + conflicts;
    return false;
  }
  if (!layer) {
    error_ = VTXGlobalNS::LoadVTXString(VTXGlobalNS::IDS_LIBRARY_FILE_ERROR);
    return false;
  }

  // The order matters: master lists are tuned against the complete set of file classes, then
  // cycles are broken across that set, and only after the classes are attached are the lists
  // flattened.
  for (CVTXType* type : fileClasses) {
    if (auto* composition = dynamic_cast<CVTXPatternType*>(type)) composition->TuneMasterList(fileClasses);
  }
  CVTXPatternType::BreakCycles(fileClasses);
  // Attaches the top-level classes under this library. The pointers in `fileClasses` stay good,
  // since the classes are moved and not copied.
  for (CVTXType* type : takeChildren(tree)) layer->AttachType(type, -1, this, -1);
  for (CVTXType* type : fileClasses) {
    if (auto* composition = dynamic_cast<CVTXPatternType*>(type)) composition->FlattenMasterList();
    type->ShakeUp();
    type->Update();
  }
  checkState_ = true;
  error_.clear();
  SetName(name);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The record in documents

void CVTXLibraryType::Serialize(Archive& archive) {
  // Limits the base class record to the library itself. Its classes come from the library file,
  // and their shapes are written separately below.
  CVTXSerialize noChildren(kSerialNoShapes | kSerialNoChildren);
  CVTXType::Serialize(archive);
  if (archive.isStoring()) {
    archive.writeString(storage_);
    archive.writeInt32(tuneMode_);
    archive.writeInt32(useLibDrawOrder_);
    for (std::int32_t v : reservedInts_) archive.writeInt32(v);
    archive.writeDouble(scaleFactor_);
    for (double v : reservedReals_) archive.writeDouble(v);
    CVTXTypeList classes;
    MapToList(classes, false);
    archive.writeInt32(static_cast<std::int32_t>(classes.size()));
    // One record per class, with no length in front, so the fields must keep the order in which
    // DoLoad reads them, including the zero before the shapes.
    for (CVTXType* type : classes) {
      archive.writeRaw(platform::com::guidToBytes(type->GetGuid()));
      archive.writeInt32(type->GetVisFlag());
      archive.writeInt32(type->GetSelFlag());
      archive.writeDouble(type->GetMinScale());
      archive.writeDouble(type->GetMaxScale());
      archive.writeDouble(type->GetFindScale());
      archive.writeInt32(type->IsSubtypeInvisible());
      archive.writeInt32(type->IsSubtypeNoselect());
      archive.writeString(type->GetName());
      archive.writeInt32(0);
      SaveShapeList(archive, type->GetShapes());
    }
    return;
  }

  // Stays false until DoLoad reaches its end, so a read that breaks off leaves the library marked
  // as not loaded.
  checkState_ = false;
  storage_ = archive.readString();
  tuneMode_ = archive.readInt32();
  useLibDrawOrder_ = archive.readInt32();
  for (std::int32_t& v : reservedInts_) v = archive.readInt32();
  scaleFactor_ = archive.readDouble();
  for (double& v : reservedReals_) v = archive.readDouble();
  if (archive.failed()) return;
  DoLoad(archive);
}

void CVTXLibraryType::DoLoad(Archive& archive) {
  logEntry(lmInfo, VTXGlobalNS::IDS_LOADING_COLLECTION, {GetName(), storage_});
  bool fileRead = false;
  const std::string path = resolvedStorage(archive.baseFolder());
  std::vector<std::uint8_t> bytes;
  if (path.empty()) {
    logEntry(lmError, VTXGlobalNS::IDS_BAD_ALIAS, {storage_});
  } else if (!readWholeFile(path, bytes)) {
    logEntry(lmError, VTXGlobalNS::IDS_CANNOT_OPEN_FILE, {path});
  } else {
    // A separate archive keeps errors in the library file away from the document's archive, which
    // goes on to the class records either way.
    Archive file(bytes);
    file.setBaseFolder(folderOf(path));
    CVTXRootType tree;
    std::string name;
    std::vector<GUID> drawOrder;
    readLibraryFile(file, tree, name, &drawOrder);
    if (file.failed()) {
      logEntry(lmError, VTXGlobalNS::IDS_READ_ERROR, {path + " (" + file.error().text + ")"});
    } else {
      for (CVTXType* type : takeChildren(tree)) {
        AddTail(type);
        type->SetParentPtr(this);
      }
      // Taken over only after a complete read; a failed one leaves the previous draw order in
      // place.
      libDrawOrder_ = std::move(drawOrder);
      fileRead = true;
    }
  }

  CMapGUIDToPtr classes;
  MapToMap(classes, false);
  const std::int32_t count = archive.readInt32();
  // The smallest record is 65 bytes (16 + 4 + 4 + 24 + 4 + 4 + 1 + 4 + 4), so a count of 10 calls
  // for at least 650 bytes.
  if (!archive.checkCount(count, kMinClassRecordBytes)) return;
  for (std::int32_t i = 0; i < count && !archive.failed(); ++i) {
    // The whole record is read before the class is looked up, known or not, because that is the
    // only way to reach the next one.
    const auto guidBytes = archive.readRaw(kGuidBytes);
    const bool visible = archive.readInt32() != 0;
    const bool selectable = archive.readInt32() != 0;
    const double minScale = archive.readDouble();
    const double maxScale = archive.readDouble();
    const double findScale = archive.readDouble();
    const bool subInvisible = archive.readInt32() != 0;
    const bool subNoselect = archive.readInt32() != 0;
    std::string name = archive.readString();
    archive.readInt32();
    if (archive.failed()) return;
    auto it = classes.find(platform::com::guidFromBytes(guidBytes.data()));
    CVTXType* type = it == classes.end() ? nullptr : it->second;
    // Owns the shapes until a class takes them, so a failure halfway through the list frees those
    // already read.
    std::vector<std::unique_ptr<CVTXObject>> shapes;
    LoadShapeList(archive, type, shapes);
    if (archive.failed()) return;
    if (!type) {
      // Shapes of a class the library file no longer has (or could not give) cannot be shown.
      for (auto& shape : shapes) {
        shape->SetType(nullptr);
        // Ownership is released first because Delete disposes of the shape itself.
        shape.release()->Delete();
      }
      continue;
    }
    // Adding at the head while walking backwards keeps the stored order: s1, s2, s3 go in as s3,
    // s2, s1 and end up as s1, s2, s3, ahead of shapes already there.
    for (auto rit = shapes.rbegin(); rit != shapes.rend(); ++rit) type->GetShapes().AddHead(rit->release());
    // With mode 0 the settings from the library file stand and the document's copies are dropped;
    // the shapes are attached in either mode.
    if (tuneMode_ == 0) continue;
    type->SetVisFlag(visible);
    type->SetSelFlag(selectable);
    type->SetMinScale(minScale);
    type->SetMaxScale(maxScale);
    type->SetFindScale(findScale);
    type->SetSubtypeInvisible(subInvisible);
    type->SetSubtypeNoselect(subNoselect);
    type->SetName(std::move(name));
  }
  // Reading the records isn't enough: without the library file the classes are missing, so the
  // state stays false.
  checkState_ = fileRead && !archive.failed();
}

// GUIDs without a class in the map are skipped: a draw order of A, B, C with only C and A in the
// map gives A, C.
void CVTXLibraryType::GetLibDrawOrder(const CMapGUIDToPtr& classes, CVTXTypeList& out) const {
  out.clear();
  for (const GUID& guid : libDrawOrder_) {
    auto it = classes.find(guid);
    if (it != classes.end() && it->second) out.push_back(it->second);
  }
}
