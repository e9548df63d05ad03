/*
 * Loads plug-in objects for a document, calls them around each paint, and sorts a shape's link
 * values by the plug-in they belong to. The set maps upper-case ProgIDs to references: Initialize
 * fills it from the settings through Add, and the drawing hooks and searches read it. A contents
 * package copies the shape's link map into one entry per plug-in when it is built; from then on
 * PutLink and RemoveLink change the entry and the map together. The link methods that take a
 * plug-in pointer find its ProgID through the document's set, so they work only while that plug-in
 * is loaded.
 */
#include "engine/document/plugins.h"

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/application.h"
#include "engine/document/document.h"
#include "engine/document/strings.h"
#include "engine/document/utilities.h"
#include "engine/shapes/object.h"
#include "platform/com/bstr.h"
#include "platform/com/registry.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"
#include "platform/ui/handles.h"

#include <algorithm>
#include <cfenv>
#include <cstdio>

using platform::com::ComPtr;
using platform::com::Variant;

namespace {

// The room the PlugIns key's values must fit in: longer names or data end the list.
constexpr std::size_t kMaxValueName = 256;
constexpr std::size_t kMaxValueData = 1024;

void logError(const std::string& message) {
  GetCOMApplication().GetAllLogs().Append(lmError, VTXGlobalNS::IDS_VTX, message);
}

// The cast to unsigned makes a failure code print as its eight digits, without a prefix: E_FAIL
// gives "80004005".
std::string hex(HRESULT status) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(status));
  return buf;
}

void logStatus(std::uint32_t id, const std::string& progId, HRESULT status) {
  logError(VTXGlobalNS::FormatVTXString(id, {progId, hex(status), platform::com::statusText(status)}));
}

// Plug-in code may leave the floating-point environment changed; the engine's rounding and
// exceptions must not follow it.
class FloatingPointGuard {
 public:
  // The destructor puts back the rounding mode, exception masks and status flags on every way out
  // of the scope, early returns included.
  FloatingPointGuard() { std::fegetenv(&saved_); }
  ~FloatingPointGuard() { std::fesetenv(&saved_); }
  FloatingPointGuard(const FloatingPointGuard&) = delete;
  FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

 private:
  std::fenv_t saved_;
};

// One COM object may show a different pointer for each interface; only the pointers it returns for
// IUnknown can be compared for identity. A failed query leaves null, and two nulls must not count
// as a match.
bool sameObject(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  ComPtr<IUnknown> ua, ub;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ua.put()));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ub.put()));
  return ua && ua.get() == ub.get();
}

// isText tells an empty text key from a key of another type, as both return an empty string.
std::string keyText(const VARIANT& key, bool& isText) {
  isText = key.vt == VT_BSTR;
  return isText ? platform::com::bstrToCp1251(key.bstrVal) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The set

CVTXPlugInsSet::CVTXPlugInsSet(CVTXDocumentCOM* document) : document_(document) {}

CVTXPlugInsSet::~CVTXPlugInsSet() { DropProxy(automation_); }

platform::com::ComPtr<IPlugIns> CVTXPlugInsSet::GetInterface() { return MakePlugInsObject(*this); }

bool CVTXPlugInsSet::Initialize() {
  Terminate();
  if (!document_) return false;
  GetCOMApplication().SetNotifyString("Loading Plug-Ins...");
  using namespace platform::settings;
  const RegKey key(Store::user(), Hive::CurrentUser, VTXGlobalNS::kPlugInsKey);
  // A key that cannot be opened is logged and leaves the set empty, yet the result is true.
  if (key.create() != Status::Ok) {
    logError(VTXGlobalNS::LoadVTXString(VTXGlobalNS::IDS_CANNOT_OPEN_HKEY));
    return true;
  }
  for (const RegValue& value : key.values()) {
    // The terminator counts: a text of 1023 characters makes 1024 bytes and fits, one of 1024 ends
    // the list.
    const std::size_t dataBytes = value.type == RegValue::Type::Text ? value.text.size() + 1 : sizeof(std::uint32_t);
    if (value.name.size() > kMaxValueName || dataBytes > kMaxValueData) break;
    // The value's name is the ProgID and its text the switch: "0" turns the plug-in off, any other
    // text, even an empty one, loads it. Numeric values are passed over. Add's result is ignored,
    // so one plug-in that cannot be created does not keep the next from loading.
    if (value.type == RegValue::Type::Text && value.text != "0") Add(value.name);
  }
  return true;
}

bool CVTXPlugInsSet::Terminate() {
  // Taken out first: an Unload that reaches back into the set finds it empty, not half-walked.
  auto loaded = std::move(plugIns_);
  // A moved-from map is valid but not promised to be empty.
  plugIns_.clear();
  for (auto& [progId, plugIn] : loaded) unload(progId, plugIn.get(), VTXGlobalNS::IDS_UNLINK_ERROR);
  return true;
}

// Both callers take the plug-in out of the set first and hold a reference during the call. A
// failure status is logged; an exception is dropped without a log entry.
void CVTXPlugInsSet::unload(const std::string& progId, IPlugIn* plugIn, std::uint32_t errorId) const {
  if (!plugIn) return;
  try {
    const HRESULT hr = plugIn->Unload(0);
    if (FAILED(hr)) logStatus(errorId, progId, hr);
  } catch (...) {
  }
}

bool CVTXPlugInsSet::Add(const std::string& progIdAsGiven) {
  GetCOMApplication().SetNotifyString(progIdAsGiven);
  // The upper-case form is the key of the set and the name in the log; COM is asked with the
  // spelling given.
  const std::string progId = platform::text::upper(progIdAsGiven);
  if (plugIns_.count(progId)) return true;
  if (!document_) return false;
  FloatingPointGuard fp;
  ComPtr<IPlugIn> plugIn;
  CLSID clsid{};
  const std::u16string wide = platform::text::toUtf16(progIdAsGiven);
  HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IPlugIn::iid, reinterpret_cast<void**>(plugIn.put()));
  if (FAILED(hr) || !plugIn) {
    logError(VTXGlobalNS::FormatVTXString(VTXGlobalNS::IDS_CANNOT_CREATE, {progId}));
    return false;
  }
  // Stored before Load runs, so a plug-in that asks the set about itself from inside Load is
  // found. The local reference keeps the object alive even if Load removes it from the set. A
  // plug-in whose Load fails is logged but stays in the set, and the result is true.
  plugIns_[progId] = plugIn;
  try {
    hr = plugIn->Load(static_cast<IDispatch*>(static_cast<IDocument*>(document_)));
    if (FAILED(hr)) logStatus(VTXGlobalNS::IDS_LINK_ERROR, progId, hr);
  } catch (...) {
  }
  return true;
}

bool CVTXPlugInsSet::Remove(const std::string& progIdAsGiven) {
  const auto it = plugIns_.find(platform::text::upper(progIdAsGiven));
  if (it == plugIns_.end()) return false;
  // Copied because erase destroys the key that the iterator points to. Erasing before the unload
  // means a call back into the set no longer finds this plug-in.
  const std::string progId = it->first;
  ComPtr<IPlugIn> plugIn = std::move(it->second);
  plugIns_.erase(it);
  unload(progId, plugIn.get(), VTXGlobalNS::IDS_UNLINK_ERROR);
  return true;
}

ComPtr<IPlugIn> CVTXPlugInsSet::operator[](const std::string& progId) const {
  const auto it = plugIns_.find(platform::text::upper(progId));
  return it == plugIns_.end() ? ComPtr<IPlugIn>() : it->second;
}

CVTXPlugInsSet::Position CVTXPlugInsSet::GetStartPosition() const {
  if (plugIns_.empty()) return {};
  return {plugIns_.begin()->first, false};
}

// The position holds a key, not an iterator, so the set may change between calls. With A, B and C
// loaded and the position at B, removing B makes the next call return C. Past the last plug-in the
// result is null and progId empty.
ComPtr<IPlugIn> CVTXPlugInsSet::GetNext(Position& position, std::string& progId) const {
  progId.clear();
  if (position.end) return {};
  auto it = plugIns_.lower_bound(position.next);
  if (it == plugIns_.end()) {
    position = {};
    return {};
  }
  progId = it->first;
  ComPtr<IPlugIn> plugIn = it->second;
  ++it;
  position = it == plugIns_.end() ? Position{} : Position{it->first, false};
  return plugIn;
}

// The first pass compares pointers without calling into any plug-in; the second, needed when the
// caller holds another interface of the same object, queries each one.
std::string CVTXPlugInsSet::FindProgID(IPlugIn* plugIn) const {
  if (!plugIn) return {};
  for (const auto& [progId, loaded] : plugIns_)
    if (loaded.get() == plugIn) return progId;
  for (const auto& [progId, loaded] : plugIns_)
    if (sameObject(loaded.get(), plugIn)) return progId;
  return {};
}

// The hooks run over a copied list of references: a plug-in may add or remove plug-ins from its
// hook without breaking the loop or freeing an object still to be called. One removed during the
// loop still gets this call.
void CVTXPlugInsSet::BeforeDraw(std::uint32_t painter, const CDRect& area, CPoint scroll) const {
  if (plugIns_.empty()) return;
  std::vector<ComPtr<IPlugIn>> order;
  for (const auto& entry : plugIns_) order.push_back(entry.second);
  for (const auto& p : order) {
    try {
      (void)p->BeforeDraw(static_cast<LONG>(painter), area.left, area.top, area.right, area.bottom, scroll.x, scroll.y);
    } catch (...) {
    }
  }
}

// Takes a fresh copy of the list, so a plug-in loaded or removed since BeforeDraw changes who is
// called, and the two calls need not come in pairs.
void CVTXPlugInsSet::AfterDraw(std::uint32_t painter, const CDRect& area, CPoint scroll) const {
  if (plugIns_.empty()) return;
  std::vector<ComPtr<IPlugIn>> order;
  for (const auto& entry : plugIns_) order.push_back(entry.second);
  for (const auto& p : order) {
    try {
      (void)p->AfterDraw(static_cast<LONG>(painter), area.left, area.top, area.right, area.bottom, scroll.x, scroll.y);
    } catch (...) {
    }
  }
}

// Undoes the cast to LONG made by the drawing hooks: an id of 0x80000001 goes out as a negative
// number and comes back unchanged.
extern "C" QPainter* VTXPainterFromHDC(std::int32_t hdc) {
  return platform::ui::painterFromHandle(static_cast<std::uint32_t>(hdc));
}

// ---------------------------------------------------------------------------------------------
// One plug-in's links

CVTXPlugInContent::CVTXPlugInContent(const std::string& progId, CVTXContentsPackage* package)
    : package_(package), progId_(platform::text::upper(progId)) {}

// The sorted list is rebuilt on each call, so adding or removing a link shifts the indexes after
// it. The key "LIB.PLUG*size*x" gives the name "size*x"; a key without a star gives an empty name,
// though its value is still filled in.
std::string CVTXPlugInContent::GetLinkNameParam(int index, Variant& value) const {
  value = Variant();
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < links_.GetCount(); ++i) {
    bool isText = false;
    std::string text = keyText(links_.GetAt(i).first, isText);
    if (isText) keys.push_back(std::move(text));
  }
  std::sort(keys.begin(), keys.end());
  if (index < 0 || static_cast<std::size_t>(index) >= keys.size()) return {};
  const std::string& key = keys[static_cast<std::size_t>(index)];
  links_.Lookup(Variant::fromCp1251(key), value);
  const std::size_t star = key.find('*');
  return star == std::string::npos ? std::string() : key.substr(star + 1);
}

// Also sets the pointer that GetModulePtr returns, which is null until this has run with the
// plug-in loaded. On failure the ProgID serves as both name and description.
bool CVTXPlugInContent::QueryAttributes() {
  CVTXDocumentCOM* doc = package_ ? package_->GetDocument() : nullptr;
  plugIn_ = doc ? doc->GetPlugInsSet()[progId_] : ComPtr<IPlugIn>();
  if (!plugIn_) {
    name_ = description_ = progId_;
    return false;
  }
  BSTR name = platform::com::allocBstr(u"");
  BSTR desc = platform::com::allocBstr(u"");
  // Stays a failure if the call throws, so an exception ends in the same branch as a failed
  // status.
  HRESULT hr = E_FAIL;
  try {
    hr = plugIn_->GetPlugInInfo(&name, &desc);
  } catch (...) {
  }
  // Both strings are adopted before the status is tested, so the early return does not leave them
  // without an owner.
  const platform::com::Bstr n = platform::com::Bstr::adopt(name);
  const platform::com::Bstr d = platform::com::Bstr::adopt(desc);
  if (FAILED(hr)) {
    logStatus(VTXGlobalNS::IDS_LINK_ERROR, progId_, hr);
    name_ = description_ = progId_;
    return false;
  }
  name_ = n.cp1251();
  description_ = d.cp1251();
  return true;
}

// ---------------------------------------------------------------------------------------------
// A shape's links

CVTXContentsPackage::CVTXContentsPackage(CVTXObject* shape) : shape_(shape) {
  // The entries are a snapshot: a change made directly in the shape's map later does not show in
  // this package.
  if (!shape_) return;
  const CVTXParameters& map = shape_->GetPlugInLinks();
  for (std::size_t i = 0; i < map.GetCount(); ++i) {
    const auto& [key, value] = map.GetAt(i);
    bool isText = false;
    const std::string text = keyText(key, isText);
    // A key that is not text names no plug-in.
    if (!isText) continue;
    const std::size_t star = text.find('*');
    // "LIB.PLUG*size" goes to the entry LIB.PLUG, a key without a star to an entry with an empty
    // ProgID. The whole key is stored, not just the link name, so the entry and the shape's map
    // can be searched with the same key.
    AddModule(star == std::string::npos ? std::string() : text.substr(0, star))->GetLinks().SetAt(key, value);
  }
}

CVTXContentsPackage::~CVTXContentsPackage() = default;

CVTXDocumentCOM* CVTXContentsPackage::GetDocument() const {
  return shape_ ? dynamic_cast<CVTXDocumentCOM*>(shape_->GetDoc()) : nullptr;
}

// Makes the entry when the plug-in is loaded but has no links here yet, so even a question such as
// ExistsLink can raise the module count.
CVTXPlugInContent* CVTXContentsPackage::GetContentForModule(IPlugIn* plugIn) {
  if (!plugIn) return nullptr;
  CVTXDocumentCOM* doc = GetDocument();
  if (!doc) return nullptr;
  const std::string progId = doc->GetPlugInsSet().FindProgID(plugIn);
  return progId.empty() ? nullptr : AddModule(progId);
}

void CVTXContentsPackage::PutLink(IPlugIn* plugIn, const std::string& linkName, const VARIANT& value) {
  CVTXPlugInContent* entry = GetContentForModule(plugIn);
  if (!entry || linkName.empty()) return;
  const Variant key = Variant::fromCp1251(entry->GetProgID() + "*" + linkName);
  entry->GetLinks().SetAt(key, value);
  // An entry is found only through the shape's document, so shape_ cannot be null here.
  shape_->GetPlugInLinks().SetAt(key, value);
  if (DocumentLink* doc = shape_->GetDoc()) doc->SetChangedFlag(true);
}

void CVTXContentsPackage::GetLink(IPlugIn* plugIn, const std::string& linkName, Variant& value) {
  value = Variant();
  CVTXPlugInContent* entry = GetContentForModule(plugIn);
  if (!entry) return;
  if (!entry->GetLinks().Lookup(Variant::fromCp1251(entry->GetProgID() + "*" + linkName), value)) value = Variant();
}

bool CVTXContentsPackage::ExistsLink(IPlugIn* plugIn, const std::string& linkName) {
  CVTXPlugInContent* entry = GetContentForModule(plugIn);
  if (!entry) return false;
  Variant ignored;
  return entry->GetLinks().Lookup(Variant::fromCp1251(entry->GetProgID() + "*" + linkName), ignored);
}

bool CVTXContentsPackage::RemoveLink(IPlugIn* plugIn, const std::string& linkName) {
  CVTXPlugInContent* entry = GetContentForModule(plugIn);
  if (!entry) return false;
  const Variant key = Variant::fromCp1251(entry->GetProgID() + "*" + linkName);
  // The entry decides: if the link is not there, the shape's map and the document's changed flag
  // are left alone.
  if (!entry->GetLinks().RemoveKey(key)) return false;
  shape_->GetPlugInLinks().RemoveKey(key);
  if (DocumentLink* doc = shape_->GetDoc()) doc->SetChangedFlag(true);
  return true;
}

std::size_t CVTXContentsPackage::GetCountForModule(IPlugIn* plugIn) {
  CVTXPlugInContent* entry = GetContentForModule(plugIn);
  return entry ? entry->GetCount() : 0;
}

CVTXPlugInContent* CVTXContentsPackage::AddModule(const std::string& progId) {
  if (CVTXPlugInContent* found = GetModule(progId)) return found;
  // Entries are held by pointer, so the addresses returned stay good when the vector grows, until
  // RemoveModule or the package's end.
  modules_.push_back(std::make_unique<CVTXPlugInContent>(progId, this));
  return modules_.back().get();
}

CVTXPlugInContent* CVTXContentsPackage::GetModule(std::size_t index) const {
  return index < modules_.size() ? modules_[index].get() : nullptr;
}

CVTXPlugInContent* CVTXContentsPackage::GetModule(const std::string& progId) const {
  const int index = GetModuleIndex(progId);
  return index < 0 ? nullptr : modules_[static_cast<std::size_t>(index)].get();
}

int CVTXContentsPackage::GetModuleIndex(const std::string& progId) const {
  // Entries store their ProgID in upper case, so only the wanted name needs converting.
  const std::string wanted = platform::text::upper(progId);
  for (std::size_t i = 0; i < modules_.size(); ++i)
    if (modules_[i]->GetProgID() == wanted) return static_cast<int>(i);
  return -1;
}

bool CVTXContentsPackage::RemoveModule(const std::string& progId) {
  const int index = GetModuleIndex(progId);
  if (index < 0) return false;
  // Only this view loses the entry: the shape's map keeps the links, and a package built later
  // shows them again. Later modules move down one index.
  modules_.erase(modules_.begin() + index);
  return true;
}
