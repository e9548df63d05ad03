#pragma once
// CVTXDocumentCOM: the engine document. An ordered list of layers (the head drawn last, on top)
// with the view state that goes with it: current scale and its limits, scroll position, document
// area, unit, background colour and rendering options. It converts between document metres and
// device pixels, hands out the shape ids of its own shapes, draws itself onto any canvas, finds
// shapes by point, rectangle, id, name and parameter, and reports every change twice: to its host
// through IVTXDocumentHolder, and, outside its transition state, to the IDocumentEvents sinks of
// its connection point.
//
// The document is a reference-counted object: make it with platform::com::ComObject<CVTXDocumentCOM>.
// It starts muted (in transition) and becomes audible with Reset or EvDocumentOpened.

// Measurement units are the type library's KvtUnitEnum.
#include "engine/automation/lineforge_foundation_enums.h"
#include "engine/document/document_holder.h"
#include "engine/document/grid_info.h"
#include "engine/document/layer.h"
#include "engine/document/map_window_link.h"
#include "engine/document/parameters.h"
#include "engine/document/printer_mapping.h"
#include "engine/shapes/links.h"
#include "engine/shapes/object.h"
#include "engine/shapes/view_transform.h"
#include "platform/com/comobject.h"
#include "platform/com/connection.h"
#include "platform/com/variant.h"
#include "platform/gfx/canvas.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class QPaintDevice;
class QPainter;

class CVTXDocumentCOM : public IConnectionPointContainer, public DocumentLink {
 public:
  using Interfaces = platform::com::InterfaceTable<IConnectionPointContainer>;

  CVTXDocumentCOM();
  ~CVTXDocumentCOM() override;
  CVTXDocumentCOM(const CVTXDocumentCOM&) = delete;
  CVTXDocumentCOM& operator=(const CVTXDocumentCOM&) = delete;

  // --- IConnectionPointContainer ---
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // --- life cycle ---
  // The host's callback interface (not owned); until it is given, changes go nowhere.
  void InitHolder(IVTXDocumentHolder* holder, bool frameworkHosted);
  IVTXDocumentHolder& GetHolder() const { return *holder_; }
  bool IsFrameworkHosted() const { return frameworkHosted_; }
  // Empties the document, forgets its path and modified state, and opens it (events fire from now).
  bool Reset();
  // Fires Close unless muted, mutes the document, drops every layer and restores the defaults.
  void DeleteContents();
  // The host begins and ends its work with the document: plug-ins start and stop here.
  void EvInitCompleted();
  void EvBeforeTerm();

  // --- properties ---
  const std::string& GetName() const { return name_; }
  void SetName(std::string name);
  const std::string& GetComment() const { return comment_; }
  void SetComment(std::string comment);
  double GetScale() const { return view_.scale; }
  // Asks the BeforeScaleChange sinks, clamps to the limits and stores; 0 and values that are not
  // finite are ignored, negatives count as positive.
  void SetScale(double scale);
  double GetScaleReal() const { return scaleReal_; }
  void SetScaleReal(double scale);
  double GetMinScale() const { return minScale_; }
  void SetMinScale(double scale);
  double GetMaxScale() const { return maxScale_; }
  void SetMaxScale(double scale);
  int GetUnitsIndex() const { return unitsIndex_; }
  // False, nothing changed, for an index outside 0–7.
  bool SetUnitsIndex(int index);
  double GetUnitsFactor() const { return GetUnitsFactor(unitsIndex_); }
  std::string GetUnitsName() const { return GetUnitsName(unitsIndex_); }
  // Metres per unit and short name of a unit index; 0 and "" outside 0–7.
  static double GetUnitsFactor(int index);
  static std::string GetUnitsName(int index);
  const CDRect& GetArea() const { return area_; }
  // Stores the rectangle normalised.
  void SetArea(const CDRect& area);
  double GetAreaSquare() const { return area_.Height() * area_.Width(); }
  const CDPoint& GetScrollPos() const { return scrollPos_; }
  void SetScrollPos(const CDPoint& p, bool actualize);
  // The document point at the middle of the window; false without a window.
  bool GetCenterPos(CDPoint& centre) const;
  bool SetCenterPos(const CDPoint& centre);
  const CDRect& GetSelArea() const { return selArea_; }
  void SetSelArea(const CDRect& area);
  bool IsAntiAliasing() const { return antiAliasing_; }
  void SetAntiAliasing(bool on);
  bool IsHighQualityPictures() const { return highQualityPictures_; }
  void SetHighQualityPictures(bool on);
  bool IsGdiPlus() const { return drawing_; }
  void SetGdiPlus(bool on);
  bool IsOffscreenDrawing() const { return offscreen_; }
  void SetOffscreenDrawing(bool on);
  bool IsDrawConn() const { return drawConnections_; }
  void SetDrawConn(bool on);
  bool IsShowSelArea() const { return showSelArea_; }
  void SetShowSelArea(bool on);
  bool IsDrawLocked() const { return drawLocked_; }
  void SetDrawLocked(bool on);
  // The system window colour is used unless the colour word's top byte is set.
  bool IsSysBkgnd() const { return (bkColor_ >> 24) == 0; }
  void SetSysBkgnd(bool on);
  std::uint32_t GetBkColor() const { return bkColor_ & 0xFFFFFF; }
  void SetBkColor(std::uint32_t rgb);
  std::uint32_t GetBkColorWord() const { return bkColor_; }
  CVTXLayer* GetCurLayer() const { return curLayer_; }
  void SetCurLayer(CVTXLayer* layer);
  MapWindowLink* GetView() const { return window_; }
  // Attaches (or with null detaches) the window that shows the document.
  void SetView(MapWindowLink* window);
  // The print settings' conversion (not owned); null goes back to a plain full-size mapping.
  void SetPrinterMapping(const PrinterMapping* mapping);
  bool IsTransitionState() const { return transition_; }
  double GetPixPerMeterX() const { return view_.pxPerMetreX; }
  double GetPixPerMeterY() const { return view_.pxPerMetreY; }
  int GetPrefLayer() const { return prefLayer_; }
  int GetPrefType() const { return prefType_; }
  const std::vector<CVTXLayer*>& GetLayerList() const { return layers_; }
  CVTXGridInfo& GetGridInfo() { return grid_; }
  CVTXParameters& GetParameters() { return parameters_; }
  CDRect GetCalculatedArea() const { return calculatedArea_; }

  // --- layers and shapes ---
  // A new layer before the one at `index`; appended for −1 or an index at or past the end.
  CVTXLayer* CreateLayer(int index);
  // Takes the layer out of the list after emptying it; the caller frees it. False when not listed.
  bool DropLayer(CVTXLayer* layer);
  // Moves the layer before the one at `index` (to the tail for a negative index or one past the end).
  bool SetLayerIndex(CVTXLayer* layer, int index);
  bool GetLayerIndex(const CVTXLayer* layer, int& index) const;
  // Every class of every layer, layers in list order, classes in draw order.
  void GetTypes(CVTXTypeList& out) const;
  // Their shapes, class by class: the document order of shapes.
  void GetShapes(CVTXObjectList& out) const;
  // Before a file is written: the positions of the current layer and its current class.
  void UpdatePrefs();

  // --- host pass-throughs ---
  void SetModifiedFlag(bool modified = true) { holder_->SetChangedFlag(modified); }
  bool IsModified() const { return holder_->IsChanged(); }
  std::string GetPathName() const;
  void SetPathName(const std::string& path) { holder_->SetStorage(path.c_str()); }

  // --- screen conversions (current scale and resolution) ---
  const ViewTransform& GetViewTransform() const override { return view_; }
  CPoint DocToDC(const CDPoint& p) const { return view_.DocToDC(p); }
  QPointF DocToDCF(const CDPoint& p) const { return view_.DocToDCF(p); }
  CDPoint DCToDoc(const CPoint& p) const { return view_.DCToDoc(p); }
  CSize DocToDC(const CDSize& s) const { return view_.DocToDC(s); }
  QSizeF DocToDCF(const CDSize& s) const { return view_.DocToDCF(s); }
  CDSize DCToDoc(const CSize& s) const { return view_.DCToDoc(s); }
  CRect DocToDC(const CDRect& r) const { return view_.DocToDC(r); }
  QRectF DocToDCF(const CDRect& r) const { return view_.DocToDCF(r); }
  CDRect DCToDoc(const CRect& r) const { return view_.DCToDoc(r); }
  std::int32_t DocToDC(double length) const { return view_.DocToDC(length); }
  double DocToDCF(double length) const { return view_.DocToDCF(length); }
  std::int32_t DocToDCX(double length) const { return view_.DocToDCX(length); }
  std::int32_t DocToDCY(double length) const { return view_.DocToDCY(length); }
  double DCToDocX(std::int32_t n) const { return view_.DCToDocX(n); }
  double DCToDocY(std::int32_t n) const { return view_.DCToDocY(n); }
  std::size_t DocToDC(std::span<const CDPoint> in, std::span<CPoint> out, CPoint offset = {}) const {
    return view_.DocToDC(in, out, offset);
  }
  std::size_t DocToDCF(std::span<const CDPoint> in, std::span<QPointF> out, QPointF offset = {}) const {
    return view_.DocToDCF(in, out, offset);
  }
  double DocToUser(double length) const { return length / GetUnitsFactor(); }
  double UserToDoc(double length) const { return length * GetUnitsFactor(); }

  // --- printer conversions (print settings) ---
  CPoint DocToPDC(const CDPoint& p) const;
  QPointF DocToPDCF(const CDPoint& p) const override;
  CRect DocToPDC(const CDRect& r) const;
  QRectF DocToPDCF(const CDRect& r) const;
  CSize DocToPDC(const CDSize& s) const;
  std::int32_t DocToPDCX(double length) const;
  std::int32_t DocToPDCY(double length) const;
  double DocToPDCXF(double length) const { return DocToPDCX(length); }
  double DocToPDCYF(double length) const { return DocToPDCY(length); }
  std::int32_t DocToPDC(double length) const override;
  double DocToPDCF(double length) const override;
  double GetPrintFactorY() const override;

  // --- drawing ---
  // Draws the part `rect` (document units) of every layer, tail first so the head ends on top.
  // `offset` is the device point that lands on the canvas origin. The background is the device
  // owner's business.
  void Draw(platform::gfx::Canvas& canvas, const CDRect& rect, CPoint offset,
            const platform::gfx::CanvasPath* clip = nullptr);
  // The same onto any paint device (an image, a widget, a printer).
  void Draw(QPaintDevice& device, const CDRect& rect, CPoint offset, const platform::gfx::CanvasPath* clip = nullptr);
  // The same through a painter that the caller has set up (its clip stays in force).
  void Draw(QPainter& painter, const CDRect& rect, CPoint offset);
  // Every layer over the whole area, through the printer conversions.
  void Print(platform::gfx::Canvas& canvas, const CDRect& rect);

  // --- finding ---
  // The first pickable shape under the point, layers from the head (drawn on top) to the tail.
  CVTXObject* FindObject(const CDPoint& p) const;
  CVTXObject* FindObject(const CPoint& p) const { return FindObject(DCToDoc(p)); }
  // Appends the pickable shapes inside the rectangle; answers the list's count.
  std::size_t FindObjects(const CDRect& r, CVTXObjectList& out) const;
  std::size_t FindObjects(const CRect& r, CVTXObjectList& out) const { return FindObjects(DCToDoc(r), out); }
  // As FindObject, but blind to layer visibility, clickability and class pickability.
  CVTXObject* SimpleFind(const CDPoint& p) const;
  CVTXObject* SimpleFind(const CPoint& p) const { return SimpleFind(DCToDoc(p)); }
  // Empties the list, then fills it with every shape strictly inside the rectangle.
  std::size_t SimpleFind(const CDRect& r, CVTXObjectList& out) const;
  std::size_t SimpleFind(const CRect& r, CVTXObjectList& out) const { return SimpleFind(DCToDoc(r), out); }
  // The first shape in document order that carries the id; null when none does.
  CVTXObject* GetShapeByID(std::int32_t id) const;
  // Shapes whose name equals the text exactly, in document order.
  void FindShapesByName(const std::string& name, CVTXObjectList& out) const;
  // Shapes whose parameters hold the key (and, with `compare`, the value).
  void FindShapesByParam(const VARIANT& key, const VARIANT& item, bool compare, CVTXObjectList& out) const;
  // The bounds of every shape; (0, 0, 0, 0) for none. Kept as the calculated area.
  const CDRect& CalculateArea();

  // --- view fitting and whole-document changes ---
  void FitToWindow();
  void FitToWidth();
  void FitToHeight();
  void RotateDocument(double angle);

  // --- notification bundles for hosts and plug-ins: holder first, then the event ---
  void EvScaleChanged();
  void EvScrollChanged();
  void EvDocumentOpened();
  void EvLayerCreate(CVTXLayer* layer);
  void EvLayerChange(CVTXLayer* layer);
  void EvLayerDelete(CVTXLayer* layer);
  void EvLayerListChanged(CVTXLayer* layer, bool removed);
  void EvLayerNowCurrent(CVTXLayer* layer, bool current);
  void EvCurLayerChanged();
  void EvGridChanged();
  void EvTypeCreate(CVTXType* type);
  void EvTypeChange(CVTXType* type);
  void EvTypeDelete(CVTXType* type);
  void EvTypeNowCurrent(CVTXType* type, bool current) override;
  void EvCurTypeChanged();
  void EvSemanticTreeChanged(CVTXLayer* layer, CVTXType* type, bool detached);
  void EvDrawOrderChanged(CVTXLayer* layer, CVTXType* type, bool detached);
  void EvSelectionChanging(CVTXObject* shape, std::int32_t mode) override;
  // Holder, then SelectionChange unless the mode is 3 (a selected shape changed from outside).
  void EvSelectionChanged(CVTXObject* shape, std::int32_t mode) override;
  void EvObjectCreate(CVTXObject* shape);
  void EvObjectDelete(CVTXObject* shape);
  void EvObjectChange(CVTXObject* shape);
  void EvConnectionCreate(CVTXObject* first, CVTXObject* second);
  void EvConnectionDelete(CVTXObject* first, CVTXObject* second);
  void EvDisplayChange();

  // --- events (each does nothing while the document is in transition) ---
  void FCE_Open();
  void FCE_Close();
  void FCE_ScaleChange();
  void FCE_ScrollChange();
  void FCE_ParamsChange();
  void FCE_ActiveLayerChange();
  void FCE_ActiveTypeChange();
  void FCE_SelectionChange();
  void FCE_LayerCreate(CVTXLayer* layer);
  void FCE_LayerDelete(CVTXLayer* layer);
  void FCE_LayerChange(CVTXLayer* layer);
  void FCE_LayersChange(CVTXLayer* layer, bool removed);
  void FCE_TypeCreate(CVTXType* type);
  void FCE_TypeDelete(CVTXType* type);
  void FCE_TypeChange(CVTXType* type);
  void FCE_ObjectCreate(CVTXObject* shape);
  void FCE_ObjectDelete(CVTXObject* shape);
  void FCE_ObjectChange(CVTXObject* shape);
  void FCE_ConnectionCreate(CVTXObject* first, CVTXObject* second);
  void FCE_ConnectionDelete(CVTXObject* first, CVTXObject* second);
  // True when a sink cancelled.
  bool FCE_BeforeSave();
  bool FCE_BeforeScaleChange(double& scale);
  bool FCE_BeforeScrollChange(double& x, double& y);

  // --- what shapes and classes ask of their document ---
  std::int32_t GenerateID() override { return ++lastId_; }
  std::int32_t GetLastID() const override { return lastId_; }
  // Steps the counter back (never below 0); shapes give back only the last id handed out.
  void DecrementID() override;
  CSizeI GetMaxMiss() const override;
  void SetChangedFlag(bool changed) override { holder_->SetChangedFlag(changed); }
  // The changed notice has raised SelectionChange already.
  void FireSelectionChange() override {}
  bool IsLoading() const override { return transition_; }
  const platform::gfx::Brush* GetSelectionBrushPlus() const override;
  bool GetWindowScroll(CPoint& scroll) const override;
  void InvalidateWindow(const CRect& rect, bool erase) override;
  std::string GetBaseFolder() const override;

  // --- drawing hooks of the plug-in set ---
  // Called by the map window right before and right after the document draws a part of it: the
  // painter's id (platform/ui/handles.h), the draw area and the scroll position in device pixels.
  // A hook answers false for a failure; painting goes on either way. Empty until a plug-in set
  // fills them.
  struct PaintHooks {
    std::function<bool(std::uint32_t painter, const CDRect& area, CPoint scroll)> before;
    std::function<bool(std::uint32_t painter, const CDRect& area, CPoint scroll)> after;
  };
  void SetPaintHooks(PaintHooks hooks) { paintHooks_ = std::move(hooks); }
  const PaintHooks& GetPaintHooks() const { return paintHooks_; }

  // A class tree or layer list changed: the shape id index must be made again.
  void InvalidateShapeIndex() { ++structureGeneration_; }

 private:
  void resetPrivateData();
  void acceptResolution();
  void updateView();
  // Clamps to the limits and makes it positive.
  void validateScale(double& scale) const;
  void notifyChanged();
  void redraw();
  void fit(bool width, bool height);
  bool fireBefore(DISPID id, std::span<double*> values, bool cancelIsEmpty);
  template <class... Args>
  void fire(DISPID id, const Args&... args);
  std::uint64_t shapeListsGeneration() const;

  platform::com::ConnectionPoint point_;
  CVTXNullDocumentHolder nullHolder_;
  IVTXDocumentHolder* holder_ = &nullHolder_;
  bool frameworkHosted_ = false;
  std::string name_;
  std::string comment_;
  ViewTransform view_;
  double scaleReal_ = 1;
  double minScale_ = -1;
  double maxScale_ = -1;
  int unitsIndex_ = unInch;
  CDRect selArea_;
  CDRect area_;
  CDRect calculatedArea_;
  CDPoint scrollPos_;
  bool showSelArea_ = false;
  bool drawConnections_ = false;
  bool drawLocked_ = false;
  std::uint32_t bkColor_ = 0;
  std::vector<CVTXLayer*> layers_;
  CVTXLayer* curLayer_ = nullptr;
  MapWindowLink* window_ = nullptr;
  const PrinterMapping* printer_ = nullptr;
  CVTXGridInfo grid_;
  CVTXParameters parameters_;
  bool highQualityPictures_ = false;
  bool antiAliasing_ = true;
  bool drawing_ = true;
  bool offscreen_ = true;
  bool transition_ = true;
  std::optional<platform::gfx::Brush> selectionBrush_;
  int prefLayer_ = 0;
  int prefType_ = 0;
  std::int32_t lastId_ = 0;
  PaintHooks paintHooks_;

  // The id index: the first shape in document order for each id, valid while neither the class
  // trees nor any class's shape list changed since it was built.
  mutable std::unordered_map<std::int32_t, CVTXObject*> idIndex_;
  mutable std::uint64_t indexStructure_ = ~0ull;
  mutable std::uint64_t indexLists_ = 0;
  std::uint64_t structureGeneration_ = 0;
};
