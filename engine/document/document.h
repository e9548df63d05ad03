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
// It starts muted (in transition) and becomes audible with Reset or EvDocumentOpened. It is its own
// automation object: IDocument (with IDispatch), its events' connection point, class information
// of the Document coclass and error information support.

// Measurement units are the type library's KvtUnitEnum.
#include "engine/automation/lineforge_foundation_enums.h"
#include "engine/automation/proxy.h"
#include "engine/document/document_holder.h"
#include "engine/document/grid.h"
#include "engine/document/layer.h"
#include "engine/document/map_window_link.h"
#include "engine/document/parameters.h"
#include "engine/document/plugins.h"
#include "engine/document/print_record.h"
#include "engine/document/printer_mapping.h"
#include "engine/shapes/links.h"
#include "engine/shapes/object.h"
#include "engine/shapes/view_transform.h"
#include "platform/com/comobject.h"
#include "platform/com/connection.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/persist.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"
#include "platform/gfx/canvas.h"
#include "platform/sys/clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class QImage;
class CPrintPrevDlg;
class QPaintDevice;
class QPainter;

class CVTXDocumentCOM : public platform::com::DispatchImpl<IDocument>,
                        public IConnectionPointContainer,
                        public ISupportErrorInfo,
                        public platform::com::typelib::ProvideClassInfo2Impl<LineforgeFoundation::kDocument>,
                        public IPersistStreamInit,
                        public DocumentLink,
                        private OwnerNotifyTarget {
 public:
  using Interfaces = platform::com::InterfaceTable<
      IDocument, platform::com::Via<IDispatch, IDocument>, IConnectionPointContainer, ISupportErrorInfo,
      platform::com::Via<IProvideClassInfo, IProvideClassInfo2>, IProvideClassInfo2,
      platform::com::Via<IPersist, IPersistStreamInit>, IPersistStreamInit>;

  CVTXDocumentCOM();
  ~CVTXDocumentCOM() override;
  CVTXDocumentCOM(const CVTXDocumentCOM&) = delete;
  CVTXDocumentCOM& operator=(const CVTXDocumentCOM&) = delete;

  // --- IConnectionPointContainer ---
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // --- ISupportErrorInfo ---
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IDocument ? S_OK : S_FALSE; }

  // --- IPersistStreamInit: a document is stored only through its file; streams carry nothing ---
  HRESULT GetClassID(CLSID* classId) override;
  HRESULT IsDirty() override { return holder_->IsChanged() ? S_OK : S_FALSE; }
  HRESULT Load(IStream*) override { return S_OK; }
  HRESULT Save(IStream*, BOOL) override { return S_OK; }
  HRESULT GetSizeMax(std::uint64_t*) override { return S_OK; }
  HRESULT InitNew() override {
    Reset();
    return S_OK;
  }

  // --- IDocument: members answer S_OK and report failure through their results ---
  HRESULT get_Layers(ILayers** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR value) override;
  HRESULT get_Comment(BSTR* pVal) override;
  HRESULT put_Comment(BSTR value) override;
  HRESULT get_FilePath(BSTR* pVal) override;
  HRESULT put_FilePath(BSTR value) override;
  HRESULT get_Units(KvtUnitEnum* pVal) override;
  HRESULT put_Units(KvtUnitEnum value) override;
  HRESULT get_CurrentScale(double* pVal) override;
  HRESULT put_CurrentScale(double value) override;
  HRESULT get_MaxScale(double* pVal) override;
  HRESULT put_MaxScale(double value) override;
  HRESULT get_MinScale(double* pVal) override;
  HRESULT put_MinScale(double value) override;
  HRESULT get_Area(IRect** pVal) override;
  HRESULT put_Area(IRect* value) override;
  HRESULT get_Grid(IGrid** pVal) override;
  HRESULT put_Grid(IGrid* value) override;
  HRESULT get_Modified(VARIANT_BOOL* pVal) override;
  HRESULT put_Modified(VARIANT_BOOL value) override;
  HRESULT get_UseSystemBackColor(VARIANT_BOOL* pVal) override;
  HRESULT put_UseSystemBackColor(VARIANT_BOOL value) override;
  HRESULT get_BackColor(OLE_COLOR* pVal) override;
  HRESULT put_BackColor(OLE_COLOR value) override;
  HRESULT get_PlugIns(IPlugIns** pVal) override;
  HRESULT get_ActiveLayer(ILayer** pVal) override;
  HRESULT get_Window(IWindow** pVal) override;
  HRESULT get_Parameters(IParameters** pVal) override;
  HRESULT get_UnitsFactor(double* pVal) override;
  HRESULT get_Antialiasing(VARIANT_BOOL* pVal) override;
  HRESULT put_Antialiasing(VARIANT_BOOL value) override;
  HRESULT get_Application(IApplication** pVal) override;
  HRESULT New(VARIANT_BOOL* pVal) override;
  HRESULT Load(BSTR FilePath, VARIANT_BOOL* pVal) override;
  HRESULT Save(VARIANT_BOOL* pVal) override;
  HRESULT SaveAs(BSTR FilePath, VARIANT_BOOL* pVal) override;
  HRESULT Print(VARIANT_BOOL* pVal) override;
  HRESULT CreateLayer(LONG Index, BSTR Name, ILayer** pVal) override;
  HRESULT WindowToDocumentX(LONG X, double* pVal) override;
  HRESULT WindowToDocumentY(LONG Y, double* pVal) override;
  HRESULT DocumentToWindowX(double X, LONG* pVal) override;
  HRESULT DocumentToWindowY(double Y, LONG* pVal) override;
  HRESULT LockPaint(VARIANT_BOOL Lock) override;
  HRESULT FindShape(double X, double Y, IShape** pVal) override;
  HRESULT get_ShowConnections(VARIANT_BOOL* pVal) override;
  HRESULT put_ShowConnections(VARIANT_BOOL value) override;
  HRESULT get_ShowSelectedArea(VARIANT_BOOL* pVal) override;
  HRESULT put_ShowSelectedArea(VARIANT_BOOL value) override;
  HRESULT GetSelectedArea(IRect** pVal) override;
  HRESULT SetSelectedArea(double X, double Y, double Width, double Height) override;
  HRESULT Export(BSTR FileName, KvtExportPictureType PictureType, double Left, double Right, double Top,
                 double Bottom) override;
  HRESULT get_HighQualityPictures(VARIANT_BOOL* pVal) override;
  HRESULT put_HighQualityPictures(VARIANT_BOOL value) override;
  HRESULT CalculateArea(IRect** pVal) override;
  HRESULT GetShapeByID(LONG ID, IShape** pVal) override;
  HRESULT FindShapesByParam(VARIANT Key, VARIANT Item, VARIANT_BOOL CompareItem, IShapes** pVal) override;
  HRESULT FindShapesByName(BSTR Name, IShapes** pVal) override;
  HRESULT SetIEDocument(IDispatch* IEDoc) override;
  HRESULT ProcessMessage(VARIANT_BOOL WaitMessage) override;
  HRESULT ConnectObject(BSTR Name, IDispatch* Object, VARIANT_BOOL* pVal) override;
  HRESULT DisconnectObject(BSTR Name, VARIANT_BOOL* pVal) override;

  // The print job for a document rectangle (dialog, preview, printer): true when it was printed,
  // false when cancelled, failed, without printer or without a widgets application.
  bool RunPrint(const CDRect& rect);
  // The print settings dialog alone (kept whatever it ends with).
  void RunPrinterSetup();
  // The print settings and dialog, made on first use (a widgets application must exist); null
  // without one.
  CPrintPrevDlg* GetPrintDialog();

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
  CVTXGrid& GetGrid() { return grid_; }
  const CVTXGrid& GetGrid() const { return grid_; }
  // The print settings the document file keeps (margins, orientation).
  CVTXPrintRecord& GetPrintRecord() { return printRecord_; }
  CVTXPlugInsSet& GetPlugInsSet() { return plugIns_; }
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

  // --- the document file ---
  // Writes the whole file body, or reads one into the document (layers appended, external layer
  // bodies read from their own files). Relative paths inside resolve against the archive's base
  // folder. Reading marks the archive failed on a wrong signature.
  void Serialize(platform::sys::Archive& archive);
  // Reads the file aside and replaces the contents only when all of it was read: any failure is
  // logged and answers false with the document as it was. A zero-length file loads empty.
  bool LoadFromFile(const std::string& path);
  // Fires BeforeSave, logs, refuses while an inline layer failed to load; then, unless only
  // checking, replaces the file as a whole (the old one stays on any failure).
  bool StoreToFile(const std::string& path, bool checkOnly = false);
  // Logs a load or save failure with the reason.
  void ReportSaveLoadException(const std::string& path, const std::string& reason, bool saving);
  // A layer body kept in a file of its own: written only under the document's folder or an alias
  // folder, onto a new file or one holding a layer body; read aside, the layer kept on failure.
  bool SaveLayerFile(CVTXLayer& layer, const std::string& baseFolder);
  // With `keepOnFailure` the file is read through once aside first, so a broken file changes nothing.
  bool LoadLayerFile(CVTXLayer& layer, const std::string& baseFolder, bool keepOnFailure = false);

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

  // --- pictures ---
  enum class ExportStatus { Written, BadSize, Failed };
  // A rectangle at the current scale, as large as it is on the screen, over the background (the
  // background colour, else the toolkit's window colour), the selected area left out. BadSize for
  // an empty rectangle, one over kMaxExportSide pixels a side or beyond the picture memory limit.
  ExportStatus RenderRaster(const CDRect& rect, QImage& out) const;
  // Each replaces the file as a whole; a write or encoder failure is logged.
  ExportStatus ExportBMP(const std::string& path, const CDRect& rect);
  ExportStatus ExportPNG(const std::string& path, const CDRect& rect);
  ExportStatus ExportJPG(const std::string& path, const CDRect& rect);
  // The whole area as an enhanced metafile.
  ExportStatus ExportEMF(const std::string& path);
  // The time stamped into PNG pictures (the system clock unless set; not owned).
  void SetExportClock(const platform::sys::Clock* clock) { exportClock_ = clock; }

  // --- view fitting and whole-document changes (also IDocument members: always S_OK) ---
  HRESULT FitToWindow() override;
  HRESULT FitToWidth() override;
  HRESULT FitToHeight() override;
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
  bool InvalidateHeldWindow() override;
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
  struct FileContents;
  bool readFileContents(platform::sys::Archive& archive, const std::string& path, FileContents& out);
  void applyFileContents(FileContents& contents);
  void resetPrivateData();
  // The grid over the printed area, in printer pixels of the sheet being printed.
  void printGrid(platform::gfx::Canvas& canvas) const;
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

  // The area's bound rectangle object tells the document after a client set one of its sides.
  HRESULT OnOwnedChanged(const double* oldTension) override;
  IUnknown* self() { return static_cast<IDocument*>(this); }
  void dropAutomationObjects();
  ExportStatus reportExportFailure(const std::string& path, const std::string& reason);

  platform::com::ConnectionPoint point_;
  OwnerNotify areaNotify_{*this};
  IRect* areaObject_ = nullptr;
  IRect* calculatedAreaObject_ = nullptr;
  ILayers* layersObject_ = nullptr;
  const platform::sys::Clock* exportClock_ = nullptr;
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
  CVTXGrid grid_;
  CVTXPrintRecord printRecord_;
  CVTXPlugInsSet plugIns_{this};
  // Owned; made by GetPrintDialog, freed with the document.
  CPrintPrevDlg* printDialog_ = nullptr;
  void destroyPrintDialog();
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
