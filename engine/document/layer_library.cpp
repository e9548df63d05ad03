// What a layer does for groups, compositions and graphic libraries: binding loaded members and
// masters to their classes, the consistency of its libraries, and the export of its classes as a
// graphic library file.

#include "engine/document/document.h"
#include "engine/document/layer.h"
#include "engine/document/strings.h"
#include "platform/sys/atomic_file.h"

using platform::sys::Archive;

void CVTXLayer::bindLoadedShapes() {
  CMapGUIDToPtr classes;
  root_.MapToMap(classes, false);

  // Groups come first from their own classes; members were read inside them and name their
  // classes by GUID. Only outermost groups are asked: they pass the call down to nested ones.
  CVTXObjectList groups;
  for (CVTXType* type : drawOrder_) {
    if (type->GetClassId() != ciGroup) continue;
    for (CVTXObject* shape : type->GetShapes()) {
      if (!shape->GetGroupPtr()) groups.push_back(shape);
    }
  }
  CVTXObjectList unresolved;
  for (CVTXObject* group : groups) group->SetTypeByGuid(classes, false, &unresolved);
  // Members come after their groups in the list: deleting from the end frees an inner member
  // before the group that holds it.
  for (auto it = unresolved.rbegin(); it != unresolved.rend(); ++it) {
    CVTXObject* shape = *it;
    if (CVTXObject* parent = shape->GetGroupPtr()) parent->DetachObject(shape);
    shape->SetTypeGuid(nullptr);
    shape->Delete();
  }

  CVTXTypeList compositions;
  VTXGlobalNS::TypesOfClass(drawOrder_, compositions, ciComposition);
  for (CVTXType* type : compositions) static_cast<CVTXPatternType*>(type)->TuneMasterList(classes);
  CVTXPatternType::BreakCycles(compositions);
}

bool CVTXLayer::CheckConsistency() const {
  for (const CVTXType* type : drawOrder_) {
    const auto* library = dynamic_cast<const CVTXLibraryType*>(type);
    if (library && !library->CheckState()) return false;
  }
  return true;
}

bool CVTXLayer::CanCreateLibrary(CVTXTypeList* groups, CVTXTypeList* libraries) const {
  if (groups) groups->clear();
  if (libraries) libraries->clear();
  bool clean = true;
  for (CVTXType* type : drawOrder_) {
    // By number: ciLibrary is the engine's own id, not one of the enumeration's names.
    const auto id = static_cast<std::int32_t>(type->GetClassId());
    if (id == ciGroup) {
      clean = false;
      if (groups) groups->push_back(type);
    } else if (id == ciLibrary) {
      clean = false;
      if (libraries) libraries->push_back(type);
    }
  }
  return clean;
}

bool CVTXLayer::CreateLibrary(const std::string& path, const std::string& name, const std::string& description,
                              std::string& error, const platform::sys::Clock& clock) {
  if (!CanCreateLibrary(nullptr, nullptr)) {
    error = VTXGlobalNS::FormatVTXString(VTXGlobalNS::IDS_LIBRARY_REFUSED, {name_});
    return false;
  }
  const platform::sys::DateTime now = clock.localNow();
  const std::array<std::uint16_t, 8> time = {
      static_cast<std::uint16_t>(now.year),   static_cast<std::uint16_t>(now.month),
      static_cast<std::uint16_t>(now.dayOfWeek), static_cast<std::uint16_t>(now.day),
      static_cast<std::uint16_t>(now.hour),   static_cast<std::uint16_t>(now.minute),
      static_cast<std::uint16_t>(now.second), static_cast<std::uint16_t>(now.millisecond)};
  const std::string units = doc_ ? doc_->GetUnitsName() : CVTXDocumentCOM::GetUnitsName(unInch);
  VTXGlobalNS::LibraryFileHeader header;
  header.name = name;
  header.description = VTXGlobalNS::FormatVTXString(VTXGlobalNS::IDS_MEASUREMENT_UNITS, {units}) + "\r\n" + description;
  const std::vector<std::uint8_t> bytes = VTXGlobalNS::WriteLibraryFile(root_, header, time);
  // The old file stays whole until the new one is complete.
  error = platform::sys::replaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return error.empty();
}
