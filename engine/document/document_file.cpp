// The document file: its body field by field, loading it aside and swapping it in, saving it as a
// whole, and layer bodies kept in files of their own.

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/aliases.h"
#include "engine/document/document.h"
#include "engine/document/strings.h"
#include "platform/com/guid.h"
#include "platform/sys/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

// Written into every file; a reader takes any version and warns below 1.
constexpr std::int32_t kFileVersion = 1;

void log(KvtLogMessageTypeEnum type, std::uint32_t id, std::initializer_list<std::string> args) {
  GetCOMApplication().GetAllLogs().Append(type, VTXGlobalNS::IDS_VTX, VTXGlobalNS::FormatVTXString(id, args));
}

void logCutline() { GetCOMApplication().GetAllLogs().AppendCutline(); }

enum class ReadResult { Read, Missing, Unreadable };

// The whole file; `reason` says why it could not be read.
ReadResult readWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& reason) {
  std::error_code ec;
  // The error-code forms do not throw. The check comes before opening because a folder can open as
  // a stream on some systems.
  if (!std::filesystem::is_regular_file(path, ec)) {
    reason = std::filesystem::exists(path, ec) ? "not a file" : "the file or its folder does not exist";
    return ReadResult::Missing;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return ReadResult::Unreadable;
  }
  // An empty file is a success with no bytes, which LoadFromFile turns into an empty document.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    reason = "read error";
    return ReadResult::Unreadable;
  }
  return ReadResult::Read;
}

std::string describe(const platform::sys::ArchiveError& error) {
  switch (error.kind) {
    case ArchiveErrorKind::EndOfFile:
    case ArchiveErrorKind::BadIndex:
    case ArchiveErrorKind::BadClass:
    case ArchiveErrorKind::BadSchema:
      return "unexpected file format";
    default:
      return error.text.empty() ? "unexpected file format" : "unexpected file format: " + error.text;
  }
}

std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder;
}

// Whether `path` lies inside `folder` once both are made absolute and free of "." and "..", with
// symbolic links followed as far as they exist.
bool liesUnder(const std::string& path, const std::string& folder) {
  // Compares part by part, not as text. For the folder /a/b, the path /a/b/c is inside, /a/bc is
  // not, and neither is /a/b itself, since a part must remain after the folder's. The path need
  // not exist yet, as weakly_canonical resolves as much of it as does. An error counts as outside.
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return false;
  const auto f = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  if (ec) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return pi != p.end();
}

// A new file, or one whose first bytes are a layer body's signature: anything else is somebody
// else's file that a link path must not overwrite.
bool mayOverwriteWithLayer(const std::string& path) {
  std::error_code ec;
  // A missing file may be created, but a look-up that fails is not taken for a missing file.
  if (!std::filesystem::exists(path, ec)) return !ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  std::uint8_t head[16] = {};
  // A file shorter than 16 bytes, an empty one included, cannot hold the signature and is refused.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  return platform::com::guidFromBytes(head) == CLSID_Layer;
}

}  // namespace

// Fields 3-33 of the file, read aside before the document takes them.
struct CVTXDocumentCOM::FileContents {
  std::int32_t version = kFileVersion;
  std::string name;
  std::string comment;
  double scale = 1, scaleReal = 1, minScale = -1, maxScale = -1;
  std::int32_t units = unInch;
  CDRect area;
  CDPoint scroll;
  std::uint32_t bkColor = 0;
  std::int32_t prefLayer = 0, prefType = 0, lastId = 0;
  CVTXGrid grid;
  CVTXParameters parameters;
  // Owned here until applyFileContents releases them to the document, so a read that stops halfway
  // frees the layers it had made.
  std::vector<std::unique_ptr<CVTXLayer>> layers;
  CVTXPrintRecord print;
};

// Writes the document, or reads it into FileContents and applies that if all went well. The fields
// carry no names in the file, so the order here must match readFileContents exactly, and a field
// added or moved has to change in both. Loading appends the layers to those present, so the
// document should be emptied beforehand, as LoadFromFile does.
void CVTXDocumentCOM::Serialize(Archive& archive) {
  if (archive.isLoading()) {
    FileContents contents;
    if (!readFileContents(archive, {}, contents)) return;
    applyFileContents(contents);
    return;
  }
  archive.writeRaw(platform::com::guidToBytes(CLSID_Document));
  archive.writeInt32(kFileVersion);
  archive.writeString(name_);
  archive.writeString(comment_);
  archive.writeDouble(view_.scale);
  archive.writeDouble(scaleReal_);
  archive.writeDouble(minScale_);
  archive.writeDouble(maxScale_);
  archive.writeInt32(unitsIndex_);
  archive.writeDouble(area_.left);
  archive.writeDouble(area_.top);
  archive.writeDouble(area_.right);
  archive.writeDouble(area_.bottom);
  archive.writeDouble(scrollPos_.x);
  archive.writeDouble(scrollPos_.y);
  archive.writeUInt32(bkColor_);
  // These four strings, and the three integers and three doubles below, carry nothing but keep
  // their places in the format; the reader skips them.
  for (int i = 0; i < 4; ++i) archive.writeString({});
  UpdatePrefs();
  archive.writeInt32(prefLayer_);
  archive.writeInt32(prefType_);
  archive.writeInt32(lastId_);
  for (int i = 0; i < 3; ++i) archive.writeInt32(0);
  for (int i = 0; i < 3; ++i) archive.writeDouble(0);
  grid_.Serialize(archive, kFileVersion);
  parameters_.Serialize(archive);
  archive.writeCount(static_cast<std::uint32_t>(layers_.size()));
  for (CVTXLayer* layer : layers_) {
    // Layers with their own files are written during this loop, while the document is still in
    // memory; StoreToFile replaces the document's file afterwards.
    archive.writeObject(layer);
    // The record names the layer's own file; its body goes there, and a failure to write it
    // (logged) does not stop the document.
    if (!layer->GetInternal()) SaveLayerFile(*layer, archive.baseFolder());
  }
  printRecord_.Serialize(archive);
}

bool CVTXDocumentCOM::readFileContents(Archive& archive, const std::string& path, FileContents& out) {
  const auto signature = archive.readRaw(16);
  out.version = archive.readInt32();
  // Checked before the signature, so that a file cut short is reported as such and not as a
  // foreign one.
  if (archive.failed()) return false;
  if (platform::com::guidFromBytes(signature.data()) != CLSID_Document) {
    log(lmError, VTXGlobalNS::IDS_NOT_A_DOCUMENT, {path});
    // LoadFromFile compares this text to avoid a second log entry, so the two strings must stay
    // equal.
    archive.fail(ArchiveErrorKind::BadData, "not a graphic document");
    return false;
  }
  if (out.version <= 0) log(lmWarning, VTXGlobalNS::IDS_EARLY_VERSION, {path});
  out.name = archive.readString();
  out.comment = archive.readString();
  out.scale = archive.readDouble();
  out.scaleReal = archive.readDouble();
  out.minScale = archive.readDouble();
  out.maxScale = archive.readDouble();
  out.units = archive.readInt32();
  out.area.left = archive.readDouble();
  out.area.top = archive.readDouble();
  out.area.right = archive.readDouble();
  out.area.bottom = archive.readDouble();
  out.scroll.x = archive.readDouble();
  out.scroll.y = archive.readDouble();
  out.bkColor = archive.readUInt32();
  for (int i = 0; i < 4; ++i) archive.readString();
  out.prefLayer = archive.readInt32();
  out.prefType = archive.readInt32();
  out.lastId = archive.readInt32();
  for (int i = 0; i < 3; ++i) archive.readInt32();
  for (int i = 0; i < 3; ++i) archive.readDouble();
  if (archive.failed()) return false;
  out.grid.Serialize(archive, out.version);
  out.parameters.Serialize(archive);
  // Every layer record takes far more than two bytes; the count cannot promise more than that.
  const std::uint32_t count = archive.readCount(2);
  // A bad count cannot run on, as the loop ends at the first failure. A null layer is made into a
  // failure too, so that the whole load is refused.
  for (std::uint32_t i = 0; i < count && !archive.failed(); ++i) {
    std::unique_ptr<CVTXLayer> layer = archive.readOwned<CVTXLayer>();
    if (!layer) {
      if (!archive.failed()) archive.fail(ArchiveErrorKind::BadData, "a null layer");
      break;
    }
    // The result is not looked at: a layer whose file cannot be read stays in the document, marked
    // as failed, and the rest still loads.
    if (!layer->GetInternal()) LoadLayerFile(*layer, archive.baseFolder());
    out.layers.push_back(std::move(layer));
  }
  if (archive.failed()) return false;
  out.print.Serialize(archive);
  return !archive.failed();
}

void CVTXDocumentCOM::applyFileContents(FileContents& contents) {
  name_ = std::move(contents.name);
  comment_ = std::move(contents.comment);
  view_.scale = contents.scale;
  scaleReal_ = contents.scaleReal;
  minScale_ = contents.minScale;
  maxScale_ = contents.maxScale;
  unitsIndex_ = contents.units;
  area_ = contents.area;
  scrollPos_ = contents.scroll;
  bkColor_ = contents.bkColor;
  prefLayer_ = contents.prefLayer;
  prefType_ = contents.prefType;
  lastId_ = contents.lastId;
  updateView();
  grid_.CopySettings(contents.grid);
  parameters_ = std::move(contents.parameters);
  for (auto& layer : contents.layers) {
    // Ownership passes from the unique pointer to the document's list of bare pointers. The layer
    // learns its document before its classes are shaken up.
    CVTXLayer* l = layer.release();
    l->SetDoc(this);
    CVTXTypeList classes;
    l->GetTypeRoot()->MapToList(classes, false);
    for (CVTXType* type : classes) type->ShakeUp();
    layers_.push_back(l);
  }
  // The layers were put into the list directly, so an index built earlier would not know their
  // shapes.
  InvalidateShapeIndex();
  printRecord_ = contents.print;
}

// Returns false with a log entry when the file cannot be read or understood, and the document that
// was open then stays as it was, along with its storage path and changed flag.
bool CVTXDocumentCOM::LoadFromFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (readWholeFile(path, bytes, reason) != ReadResult::Read) {
    ReportSaveLoadException(path, reason, false);
    return false;
  }
  FileContents contents;
  if (!bytes.empty()) {
    Archive archive(bytes);
    archive.setBaseFolder(folderOf(path));
    if (!readFileContents(archive, path, contents)) {
      // A foreign file was logged as such already.
      if (archive.error().kind != ArchiveErrorKind::BadData || archive.error().text != "not a graphic document") {
        ReportSaveLoadException(path, describe(archive.error()), false);
      }
      return false;
    }
  }
  // Read in full: only now does the old document give way.
  DeleteContents();
  holder_->SetChangedFlag(true);
  if (!bytes.empty()) applyFileContents(contents);
  holder_->SetStorage(path.c_str());
  holder_->SetChangedFlag(false);
  if (window_) window_->Actualize(true);
  // Comes last, when contents, storage path and changed flag are settled, because it lets notices
  // through again and raises Open.
  EvDocumentOpened();
  return true;
}

bool CVTXDocumentCOM::StoreToFile(const std::string& path, bool checkOnly) {
  if (FCE_BeforeSave()) return false;
  logCutline();
  log(lmInfo, VTXGlobalNS::IDS_SAVING_DOCUMENT, {path});
  for (CVTXLayer* layer : layers_) {
    // The body of an internal layer lives in the document file, so saving one that failed to load
    // would replace that body with whatever was read. A failed layer with its own file does not
    // block the save; SaveLayerFile refuses that layer alone.
    if (layer->GetLoadFailed() && layer->GetInternal()) {
      log(lmError, VTXGlobalNS::IDS_SAVE_IMPOSSIBLE, {layer->GetName()});
      return false;
    }
  }
  if (checkOnly) return true;
  if (path.empty()) {
    ReportSaveLoadException(path, "no file name", true);
    return false;
  }
  Archive archive;
  archive.setBaseFolder(folderOf(path));
  Serialize(archive);
  if (archive.failed()) {
    ReportSaveLoadException(path, describe(archive.error()), true);
    return false;
  }
  const auto& data = archive.bytes();
  const std::string error = platform::sys::replaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!error.empty()) {
    ReportSaveLoadException(path, error, true);
    return false;
  }
  // Path and flag follow a successful write alone, so a document with unsaved changes still counts
  // as changed after a failure.
  holder_->SetStorage(path.c_str());
  holder_->SetChangedFlag(false);
  return true;
}

void CVTXDocumentCOM::ReportSaveLoadException(const std::string& path, const std::string& reason, bool saving) {
  log(lmError, saving ? VTXGlobalNS::IDS_SAVE_EXCEPTION : VTXGlobalNS::IDS_LOAD_EXCEPTION, {path, reason});
}

namespace {

// The link path as a file: the alias replaced, a relative path taken from the document's folder.
// Empty (logged) for an undefined alias.
std::string resolveLinkPath(const CVTXLayer& layer, const std::string& baseFolder, bool& viaAlias) {
  const std::string& link = layer.GetLSName();
  std::string_view trimmed = link;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  // The trimmed copy serves this test alone: blanks and tabs before the @ are passed over, while
  // PathFromAlias gets the link as stored.
  viaAlias = !trimmed.empty() && trimmed.front() == '@';
  const std::string path = VTXGlobalNS::PathFromAlias(link);
  if (path.empty()) {
    log(lmError, VTXGlobalNS::IDS_BAD_ALIAS, {link});
    return {};
  }
  return VTXGlobalNS::ResolveAgainst(path, baseFolder);
}

}  // namespace

bool CVTXDocumentCOM::SaveLayerFile(CVTXLayer& layer, const std::string& baseFolder) {
  if (layer.GetInternal()) return false;
  log(lmInfo, VTXGlobalNS::IDS_SAVING_LAYER_IN, {layer.GetName(), layer.GetLSName()});
  // Such a layer may hold nothing or just part of its body, and writing it would destroy the file
  // it came from.
  if (layer.GetLoadFailed()) {
    log(lmError, VTXGlobalNS::IDS_LAYER_CANNOT_SAVE, {layer.GetName()});
    return false;
  }
  bool viaAlias = false;
  const std::string path = resolveLinkPath(layer, baseFolder, viaAlias);
  if (path.empty()) return false;
  // An alias keeps its path inside the alias folder by itself; any other path must stay inside the
  // document's folder, and no path may overwrite a file that is not a layer body.
  const bool allowed = (viaAlias || (!baseFolder.empty() && liesUnder(path, baseFolder))) && mayOverwriteWithLayer(path);
  // With the document in /d, the link sub/x leads to /d/sub/x and may pass, while ../x leads to /x
  // and is refused. Without a base folder, a path that does not come from an alias is refused as
  // well.
  if (!allowed) {
    log(lmError, VTXGlobalNS::IDS_CANNOT_OPEN_FILE, {path});
    return false;
  }
  Archive body;
  body.setBaseFolder(folderOf(path));
  layer.Save(body);
  const auto& data = body.bytes();
  const std::string error = platform::sys::replaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!error.empty()) {
    log(lmError, VTXGlobalNS::IDS_CANNOT_OPEN_FILE, {path});
    return false;
  }
  return true;
}

// Reads a layer's body from its own file. Without keepOnFailure the layer is marked as failed at
// once, so the early returns leave the mark in place. With it, the layer is not touched until a
// trial load has succeeded, so a missing or broken file leaves the present contents alone.
bool CVTXDocumentCOM::LoadLayerFile(CVTXLayer& layer, const std::string& baseFolder, bool keepOnFailure) {
  if (layer.GetInternal()) return false;
  if (!keepOnFailure) layer.SetLoadFailed(true);
  bool viaAlias = false;
  const std::string path = resolveLinkPath(layer, baseFolder, viaAlias);
  if (path.empty()) return false;
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (readWholeFile(path, bytes, reason) != ReadResult::Read) {
    log(lmError, VTXGlobalNS::IDS_CANNOT_OPEN_FILE, {path});
    return false;
  }
  if (keepOnFailure) {
    // The body is first read into a throwaway layer. The trial has an archive of its own, since
    // reading moves through the bytes and the real load must start from the first one.
    CVTXLayer probe;
    Archive trial(bytes);
    trial.setBaseFolder(folderOf(path));
    probe.Load(trial);
    if (trial.failed()) {
      log(lmError, VTXGlobalNS::IDS_LOAD_EXCEPTION, {path, describe(trial.error())});
      return false;
    }
    // From here on the old contents are being replaced, so the mark stands until the consistency
    // check clears it.
    layer.SetLoadFailed(true);
  }
  Archive archive(bytes);
  archive.setBaseFolder(folderOf(path));
  // A broken body fails this layer alone: it is left empty and marked failed, so that nothing
  // writes it back over its file.
  layer.Load(archive);
  if (archive.failed()) {
    log(lmError, VTXGlobalNS::IDS_LOAD_EXCEPTION, {path, describe(archive.error())});
    return false;
  }
  // A body can be read without an archive error and still not fit together. Its contents then stay
  // in the layer, but the mark keeps SaveLayerFile from writing them.
  const bool consistent = layer.CheckConsistency();
  layer.SetLoadFailed(!consistent);
  if (!consistent) log(lmError, VTXGlobalNS::IDS_LAYER_LOAD_ERROR, {layer.GetName()});
  return consistent;
}

// Needs a document, as the link path is resolved against its folder; a layer without one, or an
// internal layer, gives false.
bool CVTXLayer::CoSaveHelper() {
  CVTXDocumentCOM* doc = GetDoc();
  if (!doc || GetInternal()) return false;
  return doc->SaveLayerFile(*this, doc->GetBaseFolder());
}

bool CVTXLayer::CoLoadHelper() {
  CVTXDocumentCOM* doc = GetDoc();
  if (!doc || GetInternal()) return false;
  if (!doc->LoadLayerFile(*this, doc->GetBaseFolder(), true)) return false;
  // The contents are new while the document's scale has not changed, so the layer has to be told
  // of the scale again here. A failed load has returned before this point and refreshes nothing.
  OnScaleChanged();
  ShakeUp();
  Update();
  return true;
}
