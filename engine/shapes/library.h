#pragma once
// Graphic libraries: a class subtree kept in a file of its own (.gcl) and shared by documents. The
// file holds the classes (styles, scales, composition masters) but no shapes; a document that uses
// the library stores, per library class, the shapes drawn in it and its local settings, keyed by
// the class GUID, and reads the library file again whenever it is read itself.

#include "engine/shapes/type.h"
#include "platform/com/guid.h"

#include <array>
#include <string>
#include <vector>

// The signature of library files.
inline constexpr GUID kGraphicLibraryId = {0x939AA7C7, 0xA162, 0x4089, {0xAE, 0x3A, 0xE2, 0xE9, 0x8A, 0x37, 0x12, 0x11}};

class CVTXLibraryType : public CVTXType {
 public:
  std::string_view archiveClassName() const override { return "CVTXLibraryType"; }
  // The class record (without children or shapes), the library's settings, then per class below
  // it: GUID, flags, scales, name and its shapes. Reading reads the library file again (DoLoad).
  void Serialize(platform::sys::Archive& archive) override;
  KvtClassEnum GetClassId() const override { return ciLibrary; }
  bool IsPatternable() const override { return false; }
  bool HasGraphicObjects() const override { return false; }
  CVTXObject* CreateShape() override { return nullptr; }
  void DrawPlus(platform::gfx::Canvas&, const CDRect*, const QPointF&, bool,
                const VTXGlobalNS::DrawPatternData*) override {}
  void Draw(platform::gfx::Canvas&, const CDRect*, const CPoint&, bool, const VTXGlobalNS::DrawPatternData*) override {}
  bool CheckSelect(KvtSelectModeEnum) const override { return false; }

  // Makes the library's classes from its file inside the library's layer. On failure the reason
  // is left in GetErrorString, CheckState is false and the layer is unchanged.
  bool InitLibrary();
  // Reads the library file into the library (the document is being read from `archive`), then
  // the per-class records from the archive.
  void DoLoad(platform::sys::Archive& archive);

  const std::string& GetStorage() const { return storage_; }
  void SetStorage(std::string path) { storage_ = std::move(path); }
  std::int32_t GetTuneMode() const { return tuneMode_; }
  void SetTuneMode(std::int32_t mode) { tuneMode_ = mode; }
  const std::string& GetErrorString() const { return error_; }
  bool CheckState() const { return checkState_; }
  double GetScaleFactor() const { return scaleFactor_; }
  void SetScaleFactor(double f) { scaleFactor_ = f; }
  // Kept with the document; the engine scales nothing by it.
  void ApplyScaleFactor() {}
  bool IsUsedLibDrawOrder() const { return useLibDrawOrder_ != 0; }
  void SetUseLibDrawOrder(bool on) { useLibDrawOrder_ = on ? 1 : 0; }
  const std::vector<GUID>& GetLibDrawOrder() const { return libDrawOrder_; }
  // The classes of the map found for the draw order's GUIDs, in its order.
  void GetLibDrawOrder(const CMapGUIDToPtr& classes, CVTXTypeList& out) const;

 private:
  // The storage path made absolute: aliases resolved, relative paths against `baseFolder` or else
  // the document's folder. Empty for an unknown alias.
  std::string resolvedStorage(const std::string& baseFolder) const;

  std::string storage_;
  std::int32_t tuneMode_ = 0;
  std::string error_;
  bool checkState_ = true;
  double scaleFactor_ = 0;
  std::int32_t useLibDrawOrder_ = 0;
  std::array<std::int32_t, 3> reservedInts_{};
  std::array<double, 3> reservedReals_{};
  std::vector<GUID> libDrawOrder_;
};

namespace VTXGlobalNS {

// What a library file holds before its class tree.
struct LibraryFileHeader {
  std::string name;
  std::string description;
};

// Writes a library file's bytes: signature, version, `localTime` (16 bytes), name, description,
// the reserved fields, the class tree under `root` without shapes, and an empty draw order.
std::vector<std::uint8_t> WriteLibraryFile(CVTXType& root, const LibraryFileHeader& header,
                                           const std::array<std::uint16_t, 8>& localTime);

}  // namespace VTXGlobalNS
