/*
 * Opens documents in top-level frames and writes their kind into the class root of the settings
 * store. OpenDocumentFile makes and fills a document, builds a frame around a CVTXView, whose
 * constructor makes the map window, and passes all three to InitialUpdateFrame for the first
 * update and the opening notices. The template owns the document and the frame, while the view and
 * map window belong to the frame and only refer to the document, so a frame has to be destroyed
 * before its document. The template server borrows its template and leaves new documents in the
 * template's ownership.
 */
#include "engine/document/document_view.h"

#include "engine/document/registration.h"
#include "platform/settings/store.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// The plug-ins of a program start with its first frame only.
bool& firstFrameDone() {
  // One flag serves the whole process, so a second template does not start the plug-ins again.
  static bool done = false;
  return done;
}

platform::settings::RegKey classesRoot(const std::string& path) {
  using namespace platform::settings;
  return RegKey(Store::user(), Hive::ClassesRoot, path);
}

}  // namespace

CVTXView::CVTXView(CVTXDocument& document, const CVTXView::WindowMaker& makeWindow, QWidget* parent)
    : QWidget(parent), document_(document) {
  // The map window paints the whole view; the view itself never paints under it.
  setAttribute(Qt::WA_NoSystemBackground);
  child_ = makeWindow(document.GetDocument(), this);
  if (child_) {
    child_->setObjectName(QString::number(kChildId));
    child_->setGeometry(rect());
    child_->show();
  }
}

CVTXView::~CVTXView() {
  // Deleting the window here, while the view's own members are still alive, comes before QWidget's
  // destructor would delete it as a child. Qt takes a deleted child off its parent's list, so it
  // is not freed twice.
  delete child_;
  child_ = nullptr;
}

void CVTXView::OnInitialUpdate() {
  if (child_) child_->OnInitialUpdate();
}

void CVTXView::OnUpdate(void* sender, std::intptr_t hint, void* object) {
  if (child_) child_->OnUpdate(sender, hint, object);
}

void CVTXView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (child_) child_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void CVTXView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt sends ActivationChange on losing activation as well as on gaining it; isActiveWindow()
  // keeps only the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && child_) child_->setFocus();
}

CVTXDocumentTemplate::CVTXDocumentTemplate(std::uint32_t resourceId, Registration registration,
                                           CVTXView::WindowMaker makeWindow)
    : resourceId_(resourceId), registration_(std::move(registration)), makeWindow_(std::move(makeWindow)) {}

CVTXDocumentTemplate::~CVTXDocumentTemplate() {
  frame_.reset();
  document_.reset();
}

CVTXView::WindowMaker CVTXDocumentTemplate::DefaultWindowMaker() {
  return [](CVTXDocumentCOM& document, QWidget* parent) -> CVTXWnd* { return new CVTXViewWnd(&document, parent); };
}

CVTXDocument* CVTXDocumentTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
  std::unique_ptr<CVTXDocument> document = CreateNewDocument();
  const bool ready = path.empty() ? document->OnNewDocument() : document->OnOpenDocument(path);
  // Returning before any member is touched is what leaves the former document and frame in place
  // after a failed read.
  if (!ready) return nullptr;
  if (!path.empty()) document->SetStorage(path.c_str());
  auto frame = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(frame.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new CVTXView(*document, makeWindow_, frame.get());
  layout->addWidget(view);
  frame->resize(640, 480);
  // The old frame goes before its document.
  frame_ = std::move(frame);
  view_ = view;
  // This frees the former document, which no view refers to any more because its frame went two
  // statements earlier.
  document_ = std::move(document);
  InitialUpdateFrame(*frame_, *view_, *document_, makeVisible);
  return document_.get();
}

void CVTXDocumentTemplate::InitialUpdateFrame(QWidget& frame, CVTXView& view, CVTXDocument& document,
                                              bool makeVisible) {
  view.OnInitialUpdate();
  if (!firstFrameDone()) {
    // Set before the call, so a document opened from inside EvInitCompleted does not start the
    // plug-ins a second time.
    firstFrameDone() = true;
    document.GetDocument().EvInitCompleted();  // the plug-ins start
  }
  document.GetDocument().EvDocumentOpened();
  if (makeVisible) frame.show();
}

void CVTXDocumentTemplate::ForgetFirstFrame() { firstFrameDone() = false; }

void CVTXTemplateServer::ConnectTemplate(std::string clsid, CVTXDocumentTemplate* documentTemplate, int iconIndex) {
  clsid_ = std::move(clsid);
  template_ = documentTemplate;
  iconIndex_ = iconIndex;
}

bool CVTXTemplateServer::UpdateRegistryEx(bool registerServer) const {
  if (!template_ || clsid_.empty()) return false;
  const CVTXDocumentTemplate::Registration& r = template_->GetRegistration();
  if (r.fileTypeId.empty()) return false;
  // The texts fall back in a chain: with only the id "A.Doc" given, both the type name and the
  // short name become "A.Doc".
  const std::string typeName = r.fileTypeName.empty() ? r.fileTypeId : r.fileTypeName;
  const std::string shortName = r.shortName.empty() ? typeName : r.shortName;
  if (!registerServer) {
    classesRoot("CLSID\\" + clsid_).removeTree();
    classesRoot(r.fileTypeId).removeTree();
    if (!r.filterExt.empty()) classesRoot(r.filterExt).removeTree();
    return true;
  }
  const std::string server = "CLSID\\" + clsid_;
  classesRoot(server).writeText("", typeName);
  classesRoot(server + "\\ProgID").writeText("", r.fileTypeId);
  classesRoot(server + "\\AuxUserType\\2").writeText("", shortName);
  classesRoot(server + "\\InprocServer32").writeText("", VTXGlobalNS::EngineLibraryPath());
  // The icon text is the library path, a comma and the index, so it ends in ",1" for the default
  // index.
  classesRoot(server + "\\DefaultIcon")
      .writeText("", VTXGlobalNS::EngineLibraryPath() + "," + std::to_string(iconIndex_));
  classesRoot(r.fileTypeId).writeText("", typeName);
  classesRoot(r.fileTypeId + "\\CLSID").writeText("", clsid_);
  if (!r.filterExt.empty()) classesRoot(r.filterExt).writeText("", r.fileTypeId);
  return true;
}

CVTXDocument* CVTXTemplateServer::OnCreateObject() {
  if (!template_) return nullptr;
  // The template keeps the document, so the returned pointer lasts only until the next document is
  // opened through the same template.
  CVTXDocument* document = template_->OpenDocumentFile({}, false);
  if (document) document->SetModifiedFlag(true);
  return document;
}
