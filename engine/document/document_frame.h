#pragma once
// CVTXDocument: an engine document with its own host, for programs that keep documents as files
// the way a desktop application does (new, open, save, recent files) without the map control. It
// embeds one CVTXDocumentCOM and is its holder: it keeps the modified flag and the path, and puts
// every path a document was opened from or saved to at the top of the engine's recent-file list.
//
// The embedded document's IDocument is handed out as it is; a client may keep it past the
// CVTXDocument, which then gives it a holder of its own before letting go.

#include "engine/document/document.h"
#include "platform/com/comptr.h"

#include <string>
#include <vector>

class CVTXDocument final : public CVTXQuietDocumentHolder {
 public:
  // Entries of the recent-file list, newest first.
  static constexpr std::size_t kRecentFiles = 4;

  CVTXDocument();
  ~CVTXDocument() override;
  CVTXDocument(const CVTXDocument&) = delete;
  CVTXDocument& operator=(const CVTXDocument&) = delete;

  CVTXDocumentCOM& GetDocument() { return *doc_; }
  platform::com::ComPtr<IDocument> GetIDocument() { return platform::com::ComPtr<IDocument>(doc_.get()); }

  // --- the steps of a document application ---
  // Logs, empties the document, clears the flag and the path.
  bool OnNewDocument();
  // Logs, then reads the file; false (logged, contents kept) when it cannot be read.
  bool OnOpenDocument(const std::string& path);
  // The document's pre-save checks, then the file replaced as a whole.
  bool OnSaveDocument(const std::string& path);
  void DeleteContents() { doc_->DeleteContents(); }
  void Serialize(platform::sys::Archive& archive) { doc_->Serialize(archive); }
  // A window begins to show the document: plug-ins start and the document becomes audible.
  void Open();
  // The window closes: Close fires (unless muted), plug-ins stop, the document is muted.
  void Close();
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  bool IsModified() const { return modified_; }
  const std::string& GetPathName() const { return path_; }

  // The engine's recent-file list, newest first.
  static std::vector<std::string> RecentFiles();

  // --- IVTXDocumentHolder: the document's notices need nothing of this host ---
  bool IsChanged() override { return modified_; }
  void SetChangedFlag(bool changed) override { modified_ = changed; }
  const char* GetStorage() override { return path_.c_str(); }
  // Also puts the path at the top of the recent-file list.
  void SetStorage(const char* path) override;

 private:
  platform::com::ComPtr<platform::com::ComObject<CVTXDocumentCOM>> doc_;
  bool modified_ = false;
  std::string path_;
};
