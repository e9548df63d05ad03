#pragma once
// The document-and-view shell for a desktop program built on engine documents: a template that
// makes a document with a frame window and its view, the view that hosts one map window filling
// it, and a template server that registers the document kind and makes documents for automation
// clients. A program without the map control reaches a shown, scrolling engine document this way.

#include "engine/document/document_frame.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The engine's plain map window: draws the document as it is.
class CVTXViewWnd final : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}
};

// A view: its only child is the map window of its document, which fills it.
class CVTXView : public QWidget {
 public:
  static constexpr int kChildId = 100;
  // Makes the map window of a document (the document's window kind).
  using WindowMaker = std::function<CVTXWnd*(CVTXDocumentCOM& document, QWidget* parent)>;

  CVTXView(CVTXDocument& document, const WindowMaker& makeWindow, QWidget* parent = nullptr);
  // The map window goes with the view.
  ~CVTXView() override;

  CVTXDocument& GetDocument() const { return document_; }
  CVTXWnd* GetMapWindow() const { return child_; }
  void OnInitialUpdate();
  void OnUpdate(void* sender, std::intptr_t hint, void* object);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The map window takes the focus when the view's top-level window becomes active.
  void changeEvent(QEvent* event) override;

 private:
  CVTXDocument& document_;
  CVTXWnd* child_ = nullptr;
};

// A single-document template: one document at a time, shown in a top-level frame window that holds
// its view.
class CVTXDocumentTemplate {
 public:
  struct Registration {
    std::string fileTypeId;    // "Sketchwell.Document"; empty: the kind is not registered
    std::string fileTypeName;  // defaults to the id
    std::string shortName;     // defaults to the type name
    std::string filterName;    // "Graphics Document (*.gdt)"
    std::string filterExt;     // ".gdt"
  };

  CVTXDocumentTemplate(std::uint32_t resourceId, Registration registration,
                       CVTXView::WindowMaker makeWindow = DefaultWindowMaker());
  ~CVTXDocumentTemplate();

  static CVTXView::WindowMaker DefaultWindowMaker();

  std::uint32_t GetResourceId() const { return resourceId_; }
  const Registration& GetRegistration() const { return registration_; }

  std::unique_ptr<CVTXDocument> CreateNewDocument() const { return std::make_unique<CVTXDocument>(); }
  // A new document (empty `path`) or one read from a file, in a new frame, which replaces the one
  // before. Null (nothing replaced) when the file cannot be read.
  CVTXDocument* OpenDocumentFile(const std::string& path, bool makeVisible);
  // The view's initial update; the first time in the process the document's plug-ins start; then
  // the document is opened (its Open event fires).
  void InitialUpdateFrame(QWidget& frame, CVTXView& view, CVTXDocument& document, bool makeVisible);

  CVTXDocument* GetDocument() const { return document_.get(); }
  QWidget* GetFrame() const { return frame_.get(); }
  CVTXView* GetView() const { return view_; }
  // Tests start a fresh process's state.
  static void ForgetFirstFrame();

 private:
  std::uint32_t resourceId_;
  Registration registration_;
  CVTXView::WindowMaker makeWindow_;
  // The frame (with the view) goes before the document it shows.
  std::unique_ptr<CVTXDocument> document_;
  std::unique_ptr<QWidget> frame_;
  CVTXView* view_ = nullptr;
};

// Registers the template's document kind for automation clients and makes their documents.
class CVTXTemplateServer {
 public:
  // `clsid` "{…}"; `iconIndex` the template's 1-based place among the program's templates.
  void ConnectTemplate(std::string clsid, CVTXDocumentTemplate* documentTemplate, int iconIndex = 1);
  // Registers (or removes) the server class with the template's texts under the class root of the
  // settings store; false when the template has no file type id.
  bool UpdateRegistryEx(bool registerServer) const;
  // A new document, in a hidden frame, marked modified; null without a template.
  CVTXDocument* OnCreateObject();

 private:
  std::string clsid_;
  CVTXDocumentTemplate* template_ = nullptr;
  int iconIndex_ = 1;
};
