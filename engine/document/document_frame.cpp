/*
 * Acts as the holder of a COM document object: requests to create, open, save and close are passed
 * on to it, the first two after a log entry. While the two are joined, the changed flag and the
 * path are kept here; the destructor detaches the object and then hands both over. Setting a path
 * also updates the recent file list, which lives in the current user's settings and so outlasts
 * the document.
 */
#include "engine/document/document_frame.h"

#include "engine/document/strings.h"
#include "engine/document/utilities.h"
#include "platform/settings/store.h"
#include "platform/text/cp1251.h"

#include <algorithm>

namespace {

// Beside the engine's other settings; "File1" is the newest.
constexpr std::string_view kRecentKey = "Software\\Mervale Team\\Sketchwell\\Recent File List";

platform::settings::RegKey recentKey() {
  using namespace platform::settings;
  return RegKey(Store::user(), Hive::CurrentUser, kRecentKey);
}

void logInfo(std::uint32_t id, std::initializer_list<std::string> args) {
  CVTXLogs& log = GetCOMApplication().GetAllLogs();
  log.AppendCutline();
  log.Append(lmInfo, VTXGlobalNS::IDS_VTX, VTXGlobalNS::FormatVTXString(id, args));
}

}  // namespace

CVTXDocument::CVTXDocument() : doc_(platform::com::ComObject<CVTXDocumentCOM>::create()) {
  doc_->InitHolder(this, true);
}

CVTXDocument::~CVTXDocument() {
  // A client may still hold the document: from now on it keeps its own flag and path.
  doc_->InitHolder(nullptr, false);
  doc_->SetChangedFlag(modified_);
  doc_->SetPathName(path_);
}

bool CVTXDocument::OnNewDocument() {
  logInfo(VTXGlobalNS::IDS_CREATING_DOCUMENT, {});
  doc_->DeleteContents();
  modified_ = false;
  path_.clear();
  return true;
}

bool CVTXDocument::OnOpenDocument(const std::string& path) {
  logInfo(VTXGlobalNS::IDS_LOADING_DOCUMENT, {path});
  return doc_->LoadFromFile(path);
}

bool CVTXDocument::OnSaveDocument(const std::string& path) { return doc_->StoreToFile(path); }

void CVTXDocument::Open() {
  doc_->EvInitCompleted();
  doc_->EvDocumentOpened();
}

void CVTXDocument::Close() { doc_->EvBeforeTerm(); }

// Null and empty both clear the path and leave the recent list alone. Otherwise the path moves to
// the front, matched without regard to case: A, B, C with b gives b, A, C. The oldest entries
// beyond kRecentFiles drop off.
void CVTXDocument::SetStorage(const char* path) {
  path_ = path ? path : "";
  if (path_.empty()) return;
  std::vector<std::string> list = RecentFiles();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::string& p) { return platform::text::equalsNoCase(p, path_); }),
             list.end());
  list.insert(list.begin(), path_);
  if (list.size() > kRecentFiles) list.resize(kRecentFiles);
  const auto key = recentKey();
  for (std::size_t i = 0; i < list.size(); ++i) key.writeText("File" + std::to_string(i + 1), list[i]);
}

// Stops at the first missing or empty entry, so names stored after a gap are not returned.
std::vector<std::string> CVTXDocument::RecentFiles() {
  std::vector<std::string> list;
  const auto key = recentKey();
  for (std::size_t i = 1; i <= kRecentFiles; ++i) {
    std::string path;
    if (key.readText("File" + std::to_string(i), path) != platform::settings::Status::Ok || path.empty()) break;
    list.push_back(path);
  }
  return list;
}
