#pragma once
// The two narrow doors through which shapes, classes and selections reach their layer and their
// document. The layer implements LayerLink, the document DocumentLink; the shape model never sees
// more of either, so it can be built and tested on its own.
//
// Reaching the document: shape → class (GetType) → layer (CVTXType::GetLayer) → document
// (LayerLink::GetDocumentLink). Anything detached along the way has no document, and every
// operation that needs one then does nothing (no id, no notice, no repaint).

#include "engine/document/application.h"
#include "engine/shapes/geometry.h"
#include "engine/shapes/view_transform.h"
#include "platform/gfx/canvas.h"

#include <cstdint>
#include <string>
#include <vector>

class CVTXObject;
class CVTXType;
class CVTXSelection;

class DocumentLink {
 public:
  virtual ~DocumentLink() = default;

  // Screen conversion of the current view: area origin, pixels per metre and current scale.
  virtual const ViewTransform& GetViewTransform() const = 0;
  // Printer conversions of the print settings, for drawing while printing.
  virtual QPointF DocToPDCF(const CDPoint& p) const = 0;
  virtual double DocToPDCF(double length) const = 0;
  virtual std::int32_t DocToPDC(double length) const = 0;
  // Printer pixels per document metre vertically (print scale × printer resolution), for fonts.
  virtual double GetPrintFactorY() const = 0;

  // The document-wide shape id counter: GenerateID increments it and answers the new value.
  virtual std::int32_t GenerateID() = 0;
  virtual std::int32_t GetLastID() const = 0;
  virtual void DecrementID() = 0;

  // Pixels within which a shape's area counts as hit (the application's tolerance).
  virtual CSizeI GetMaxMiss() const = 0;

  // Holder notices (the host's callback interface).
  virtual void SetChangedFlag(bool changed) = 0;
  virtual void EvTypeNowCurrent(CVTXType* type, bool current) = 0;
  virtual void EvSelectionChanging(CVTXObject* shape, std::int32_t code) = 0;
  virtual void EvSelectionChanged(CVTXObject* shape, std::int32_t code) = 0;
  // The scripts' SelectionChange event; the document itself keeps it quiet while in transition.
  virtual void FireSelectionChange() = 0;
  // True while the document reads a file: selection changes then raise no event.
  virtual bool IsLoading() const = 0;

  // The hatch brush that marks selected shapes; exists only while a window shows the document.
  virtual const platform::gfx::Brush* GetSelectionBrushPlus() const = 0;
  // The window's scroll position in pixels; false when no window is attached.
  virtual bool GetWindowScroll(CPoint& scroll) const = 0;
  // Invalidates a rectangle of the window's client area (pixels); ignored without a window.
  virtual void InvalidateWindow(const CRect& rect, bool erase) = 0;
  // True when the window paints nothing now and has been marked for a whole repaint instead, so
  // that a caller need not work out what to invalidate; false, doing nothing, otherwise.
  virtual bool InvalidateHeldWindow() { return false; }

  // Folder that relative texture and picture paths resolve against (the document file's folder).
  virtual std::string GetBaseFolder() const = 0;
};

class LayerLink {
 public:
  virtual ~LayerLink() = default;

  virtual DocumentLink* GetDocumentLink() = 0;
  virtual bool GetVisFlag() const = 0;
  // Clickable: shapes of a non-clickable layer are never picked.
  virtual bool GetSelFlag() const = 0;
  virtual CVTXSelection& GetSelection() = 0;
  // Every class of the layer in draw order (depth-first pre-order of the tree, root left out).
  virtual const std::vector<CVTXType*>& GetDrawOrder() const = 0;

  // A connection of two shapes is gone: drop its key from the layer's table.
  virtual void RemoveConnection(std::int32_t key) = 0;

  // Tree changes asked for by a class.
  virtual bool DropType(CVTXType* type) = 0;
  // Attaches a class with its subtree under `parent` (the root when null); graphic libraries put
  // the classes of their files in this way. False when the layer cannot take classes.
  virtual bool AttachType(CVTXType* /*type*/, int /*drawOrderIndex*/, CVTXType* /*parent*/, int /*position*/) {
    return false;
  }
  virtual void OnTypeChange(CVTXType* type) = 0;

  // Position forwarding of a class among its siblings and in the draw order.
  virtual bool GetDrawOrderIndex(const CVTXType* type, int& index) const = 0;
  virtual bool Reposition(CVTXType* type, CVTXType* newParent, CVTXType* sibling, int position) = 0;
  virtual bool GetIndex(const CVTXType* type, int& index) const = 0;
  virtual bool SetIndex(CVTXType* type, int position) = 0;
};
