// The layer's record inside the document file and its body (class tree, parameters, connections).

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/document.h"
#include "engine/document/layer.h"
#include "engine/document/strings.h"

#include <unordered_map>

using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

// Bodies carry the layer class identifier first and version 1.
constexpr std::int32_t kBodyVersion = 1;
// One connection in a body: key and the ids of its two shapes.
constexpr std::size_t kConnectionBytes = 12;

void log(KvtLogMessageTypeEnum type, std::uint32_t id, std::initializer_list<std::string> args) {
  GetCOMApplication().GetAllLogs().Append(type, VTXGlobalNS::IDS_VTX, VTXGlobalNS::FormatVTXString(id, args));
}

struct StoredConnection {
  std::int32_t key;
  std::int32_t first;
  std::int32_t second;
};

}  // namespace

void CVTXLayer::serialize(Archive& archive) {
  if (archive.isStoring()) {
    archive.writeString(name_);
    archive.writeString(comment_);
    archive.writeString(linkPath_);
    archive.writeInt32(visible_);
    archive.writeInt32(clickable_);
    archive.writeInt32(0);
    for (double r : reserved_) archive.writeDouble(r);
    archive.writeInt32(lastConnectionKey_);
    archive.writeString({});
    archive.writeString({});
    archive.writeInt32(0);
    archive.writeInt32(0);
    archive.writeDouble(0);
    archive.writeDouble(0);
    // Bodies kept in layer files of their own are written by the document file's code.
    if (!GetInternal()) return;
    log(lmInfo, VTXGlobalNS::IDS_SAVING_LAYER, {name_});
    Save(archive);
    return;
  }

  name_ = archive.readString();
  comment_ = archive.readString();
  linkPath_ = archive.readString();
  visible_ = archive.readInt32() != 0;
  clickable_ = archive.readInt32() != 0;
  archive.readInt32();
  for (double& r : reserved_) r = archive.readDouble();
  const std::int32_t lastKey = archive.readInt32();
  archive.readString();
  archive.readString();
  archive.readInt32();
  archive.readInt32();
  archive.readDouble();
  archive.readDouble();
  if (archive.failed()) return;
  loadFailed_ = true;
  if (!GetInternal()) {
    // An external body is read by the document file's code; until then the layer stays empty.
    log(lmInfo, VTXGlobalNS::IDS_LOADING_LAYER_FROM, {name_, linkPath_});
    lastConnectionKey_ = lastKey;
    return;
  }
  log(lmInfo, VTXGlobalNS::IDS_LOADING_LAYER, {name_});
  Load(archive);
  lastConnectionKey_ = std::max(lastConnectionKey_, lastKey);
  if (archive.failed()) return;
  loadFailed_ = !CheckConsistency();
  if (loadFailed_) log(lmError, VTXGlobalNS::IDS_LAYER_LOAD_ERROR, {name_});
}

void CVTXLayer::Save(Archive& archive) {
  archive.writeRaw(platform::com::guidToBytes(CLSID_Layer));
  archive.writeInt32(kBodyVersion);
  archive.writeString({});
  archive.writeString({});
  archive.writeInt32(0);
  archive.writeInt32(0);
  archive.writeDouble(0);
  archive.writeDouble(0);
  root_.Serialize(archive);
  parameters_.Serialize(archive);
  archive.writeInt32(static_cast<std::int32_t>(connections_.size()));
  for (const auto& [key, conn] : connections_) {
    archive.writeInt32(key);
    archive.writeInt32(conn.first ? conn.first->GetID() : 0);
    archive.writeInt32(conn.second ? conn.second->GetID() : 0);
  }
}

void CVTXLayer::Load(Archive& archive) {
  DeleteContents();
  // The signature comes before anything is made: a foreign body fails with no class created.
  const auto signature = archive.readRaw(16);
  if (archive.failed()) return;
  if (platform::com::guidFromBytes(signature.data()) != CLSID_Layer) {
    archive.fail(ArchiveErrorKind::BadIndex, "not a layer body");
    return;
  }
  archive.readInt32();
  archive.readString();
  archive.readString();
  archive.readInt32();
  archive.readInt32();
  archive.readDouble();
  archive.readDouble();

  // Everything is read aside first and joins the layer only when the whole body was read, so a
  // broken body leaves the layer empty with nothing half-attached.
  CVTXRootType tree;
  tree.Serialize(archive);
  CVTXParameters parameters;
  parameters.Serialize(archive);
  const std::int32_t count = archive.readInt32();
  std::vector<StoredConnection> stored;
  if (archive.checkCount(count, kConnectionBytes)) {
    stored.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count && !archive.failed(); ++i) {
      StoredConnection c{};
      c.key = archive.readInt32();
      c.first = archive.readInt32();
      c.second = archive.readInt32();
      stored.push_back(c);
    }
  }
  if (archive.failed()) return;

  root_.SetGuid(tree.GetGuid());
  tree.PushParameters(&root_);
  root_.GetParameters() = tree.GetParameters();
  while (CVTXType* child = tree.RemoveHead()) {
    root_.AddTail(child);
    child->SetParentPtr(&root_);
  }
  CVTXTypeList classes;
  root_.MapToList(classes, false);
  for (CVTXType* type : classes) type->SetLayer(this);
  rebuildDrawOrder();
  bindLoadedShapes();
  rebuildDrawOrder();
  parameters_ = std::move(parameters);

  // Shapes by id, the first in draw order winning, as the document finds them.
  std::unordered_map<std::int32_t, CVTXObject*> byId;
  for (CVTXType* type : drawOrder_) {
    for (CVTXObject* shape : type->GetShapes()) byId.emplace(shape->GetID(), shape);
  }
  for (const StoredConnection& c : stored) {
    auto first = byId.find(c.first);
    auto second = byId.find(c.second);
    if (first == byId.end() || second == byId.end() || connections_.contains(c.key)) {
      log(lmError, VTXGlobalNS::IDS_CONNECTION_SKIPPED, {name_, std::to_string(c.key)});
      continue;
    }
    first->second->AddConnection(c.key, second->second);
    second->second->AddConnection(c.key, first->second);
    connections_[c.key] = CConn{first->second, second->second};
    lastConnectionKey_ = std::max(lastConnectionKey_, c.key);
  }
  ShakeUp();
}
