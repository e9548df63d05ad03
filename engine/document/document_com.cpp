// IDocument: the document's automation members, in the order of the type library.

#include "engine/automation/automation.h"
#include "engine/document/document.h"
#include "engine/document/document_automation_hooks.h"
#include "platform/com/bstr.h"

#include <QCoreApplication>
#include <QEventLoop>

using platform::com::ComPtr;

namespace {

DocumentAutomationHooks& hooks() { return DocumentAutomationHooks::Get(); }

// T is deduced from both arguments, so the value must already have the out type, hence the casts
// in the callers. The value is also worked out before the null test below, so a caller whose value
// has side effects, such as Load, tests its pointer itself first.
template <class T>
HRESULT answer(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// Hands out what a maker made: Nothing when there was nothing to make.
template <class I>
HRESULT handOut(I** out, ComPtr<I> made) {
  // On E_POINTER `made` still holds its reference and releases it on return; otherwise detach()
  // hands that reference to the caller, who must release it.
  if (!out) return E_POINTER;
  *out = made.detach();
  return S_OK;
}

}  // namespace

// The cached objects are bound to members of this document, so they are let go first, then the
// event sinks. Both hooks may be unset, and calling an empty std::function would throw.
void CVTXDocumentCOM::dropAutomationObjects() {
  DropProxy(areaObject_);
  DropProxy(calculatedAreaObject_);
  DropProxy(layersObject_);
  if (hooks().removeAllEventSinks) hooks().removeAllEventSinks(*this);
  if (hooks().setIEDocument) hooks().setIEDocument(*this, nullptr);  // lets the page script go
}

// A bound rectangle writes straight into area_; this sends the result through SetArea so that it
// is normalised as put_Area's is. With Right at 19.25, putting Left to 30 ends with Left at 19.25.
HRESULT CVTXDocumentCOM::OnOwnedChanged(const double*) {
  holder_->SetChangedFlag(true);
  const CDRect area = area_;
  SetArea(area);
  return S_OK;
}

HRESULT CVTXDocumentCOM::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = CLSID_Document;
  return S_OK;
}

HRESULT CVTXDocumentCOM::get_Layers(ILayers** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!hooks().makeLayers) return S_OK;
  return HandOutCached(layersObject_, pVal, [this] { return hooks().makeLayers(*this, &layersObject_); });
}

HRESULT CVTXDocumentCOM::get_Name(BSTR* pVal) { return answer(pVal, platform::com::bstrFromCp1251(name_)); }
HRESULT CVTXDocumentCOM::put_Name(BSTR value) {
  name_ = platform::com::bstrToCp1251(value);
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_Comment(BSTR* pVal) { return answer(pVal, platform::com::bstrFromCp1251(comment_)); }
HRESULT CVTXDocumentCOM::put_Comment(BSTR value) {
  comment_ = platform::com::bstrToCp1251(value);
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_FilePath(BSTR* pVal) {
  return answer(pVal, platform::com::bstrFromCp1251(GetPathName()));
}
HRESULT CVTXDocumentCOM::put_FilePath(BSTR value) {
  SetPathName(platform::com::bstrToCp1251(value));
  return S_OK;
}

HRESULT CVTXDocumentCOM::get_Units(KvtUnitEnum* pVal) { return answer(pVal, static_cast<KvtUnitEnum>(unitsIndex_)); }
HRESULT CVTXDocumentCOM::put_Units(KvtUnitEnum value) {
  // Only units of the table: another number would leave the factor and the name undefined.
  if (GetUnitsFactor(static_cast<int>(value)) > 0) unitsIndex_ = static_cast<int>(value);
  // A refused unit is no error to the caller: with 5 set, putting 9 answers S_OK and 5 stays.
  return S_OK;
}

HRESULT CVTXDocumentCOM::get_CurrentScale(double* pVal) { return answer(pVal, GetScale()); }
HRESULT CVTXDocumentCOM::put_CurrentScale(double value) {
  SetScale(value);
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_MaxScale(double* pVal) { return answer(pVal, maxScale_); }
HRESULT CVTXDocumentCOM::put_MaxScale(double value) {
  SetMaxScale(value);
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_MinScale(double* pVal) { return answer(pVal, minScale_); }
HRESULT CVTXDocumentCOM::put_MinScale(double value) {
  SetMinScale(value);
  return S_OK;
}

// Hands out a live view of area_, not a copy: self() keeps the document alive as long as the
// object, and areaNotify_ hears of a side being put, which is how a script's change reaches
// SetArea.
HRESULT CVTXDocumentCOM::get_Area(IRect** pVal) {
  return HandOutCached(areaObject_, pVal,
                       [this] { return BindRectObject(area_, &areaObject_, self(), areaNotify_.unknown()); });
}
HRESULT CVTXDocumentCOM::put_Area(IRect* value) {
  if (!value) return S_OK;
  // All four sides are read before SetArea runs, so a rectangle that is itself bound to area_ does
  // not change while it is being read.
  CDRect r;
  value->get_Left(&r.left);
  value->get_Top(&r.top);
  value->get_Right(&r.right);
  value->get_Bottom(&r.bottom);
  SetArea(r);
  return S_OK;
}

HRESULT CVTXDocumentCOM::get_Grid(IGrid** pVal) { return handOut(pVal, grid_.GetInterface()); }
HRESULT CVTXDocumentCOM::put_Grid(IGrid* value) {
  if (!value) return S_OK;
  // The centre, colour and opacity go back to their defaults: a grid object carries neither.
  CVTXGrid read;  // no owner: nothing announced until it is assigned
  // The getters' results are not tested, so each variable is preset: a getter that leaves its
  // output alone counts as False or 0.
  VARIANT_BOOL flag = VARIANT_FALSE;
  value->get_Visible(&flag);
  double stepX = 0, stepY = 0;
  LONG minX = 0, minY = 0;
  bool visible = IsTrue(flag);
  // Set back so that a get_Align that writes nothing does not pick up the Visible answer.
  flag = VARIANT_FALSE;
  value->get_Align(&flag);
  bool align = IsTrue(flag);
  value->get_StepY(&stepY);
  value->get_StepX(&stepX);
  value->get_MinStepY(&minY);
  value->get_MinStepX(&minX);
  read.SetShow(visible);
  read.SetAlign(align);
  read.SetStep({stepX, stepY});
  read.SetStepMin({minX, minY});
  // One assignment carries all the settings, so the host is told once about the whole grid rather
  // than once per setter.
  grid_ = read;
  return S_OK;
}

HRESULT CVTXDocumentCOM::get_Modified(VARIANT_BOOL* pVal) { return answer(pVal, ToVariantBool(holder_->IsChanged())); }
HRESULT CVTXDocumentCOM::put_Modified(VARIANT_BOOL value) {
  holder_->SetChangedFlag(IsTrue(value));
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_UseSystemBackColor(VARIANT_BOOL* pVal) { return answer(pVal, ToVariantBool(IsSysBkgnd())); }
HRESULT CVTXDocumentCOM::put_UseSystemBackColor(VARIANT_BOOL value) {
  SetSysBkgnd(IsTrue(value));
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_BackColor(OLE_COLOR* pVal) { return answer(pVal, static_cast<OLE_COLOR>(GetBkColor())); }
HRESULT CVTXDocumentCOM::put_BackColor(OLE_COLOR value) {
  // Keeps the low 24 bits, with red in the lowest byte: 0xFF0000FF is stored as 0x0000FF.
  SetBkColor(value & 0xFFFFFF);
  return S_OK;
}

HRESULT CVTXDocumentCOM::get_PlugIns(IPlugIns** pVal) {
  return handOut(pVal, hooks().plugInsObject ? hooks().plugInsObject(*this) : nullptr);
}
HRESULT CVTXDocumentCOM::get_ActiveLayer(ILayer** pVal) {
  return handOut(pVal, curLayer_ && hooks().layerObject ? hooks().layerObject(*curLayer_) : nullptr);
}
HRESULT CVTXDocumentCOM::get_Window(IWindow** pVal) {
  return handOut(pVal, window_ && hooks().windowObject ? hooks().windowObject(*this) : nullptr);
}
HRESULT CVTXDocumentCOM::get_Parameters(IParameters** pVal) {
  // Made anew on each call, unlike the cached area object. An object without IProxy is still
  // handed out, only without an owner.
  ComPtr<IParameters> made = MakeParametersObject(parameters_);
  if (!made) return handOut(pVal, made);
  ComPtr<IProxy> binding;
  if (made->QueryInterface(IProxy::iid, binding.putVoid()) == S_OK) binding->SetOwner(self());
  return handOut(pVal, std::move(made));
}
HRESULT CVTXDocumentCOM::get_UnitsFactor(double* pVal) { return answer(pVal, GetUnitsFactor()); }
HRESULT CVTXDocumentCOM::get_Antialiasing(VARIANT_BOOL* pVal) { return answer(pVal, ToVariantBool(antiAliasing_)); }
HRESULT CVTXDocumentCOM::put_Antialiasing(VARIANT_BOOL value) {
  SetAntiAliasing(IsTrue(value));
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_Application(IApplication** pVal) {
  return handOut(pVal, GetCOMApplication().GetInterface());
}

// Framework-hosted or not, the document itself answers: the engine has no framework of its own.
HRESULT CVTXDocumentCOM::New(VARIANT_BOOL* pVal) {
  Reset();
  return answer(pVal, VARIANT_TRUE);
}
HRESULT CVTXDocumentCOM::Load(BSTR FilePath, VARIANT_BOOL* pVal) {
  // Tested here because answer() would look at the pointer only after the file had been read. A
  // failed load is reported as False, with S_OK.
  if (!pVal) return E_POINTER;
  return answer(pVal, ToVariantBool(LoadFromFile(platform::com::bstrToCp1251(FilePath))));
}
HRESULT CVTXDocumentCOM::Save(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return answer(pVal, ToVariantBool(StoreToFile(GetPathName())));
}
HRESULT CVTXDocumentCOM::SaveAs(BSTR FilePath, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return answer(pVal, ToVariantBool(StoreToFile(platform::com::bstrToCp1251(FilePath))));
}
HRESULT CVTXDocumentCOM::Print(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const CDRect area = area_;
  // True only for a job that was written: a cancelled, failed or printer-less run is no print.
  return answer(pVal, ToVariantBool(RunPrint(area)));
}

HRESULT CVTXDocumentCOM::CreateLayer(LONG Index, BSTR Name, ILayer** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CVTXLayer* layer = CreateLayer(static_cast<int>(Index));
  // The name and the changed flag are set before EvLayerChange, so whoever handles the event finds
  // the layer named and the document modified.
  layer->SetName(platform::com::bstrToCp1251(Name));
  holder_->SetChangedFlag(true);
  EvLayerChange(layer);
  return handOut(pVal, hooks().layerObject ? hooks().layerObject(*layer) : nullptr);
}

HRESULT CVTXDocumentCOM::WindowToDocumentX(LONG X, double* pVal) {
  // Pixels times scale over pixels per metre gives metres, and the area's corner makes it a
  // position: 96 pixels at 96 per inch, scale 1 and left 5 give 5.0254. The scroll position plays
  // no part.
  return answer(pVal, X * view_.scale / view_.pxPerMetreX + area_.left);
}
HRESULT CVTXDocumentCOM::WindowToDocumentY(LONG Y, double* pVal) {
  return answer(pVal, Y * view_.scale / view_.pxPerMetreY + area_.top);
}
HRESULT CVTXDocumentCOM::DocumentToWindowX(double X, LONG* pVal) {
  // Converts a length, not a position, so the area's corner is not subtracted and this does not
  // undo WindowToDocumentX unless left is 0. At 96 pixels per inch, 0.0254 at scale 2 gives 48.
  return answer(pVal, static_cast<LONG>(ViewTransform::Round(X * view_.pxPerMetreX / view_.scale)));
}
HRESULT CVTXDocumentCOM::DocumentToWindowY(double Y, LONG* pVal) {
  return answer(pVal, static_cast<LONG>(ViewTransform::Round(Y * view_.pxPerMetreY / view_.scale)));
}

HRESULT CVTXDocumentCOM::LockPaint(VARIANT_BOOL Lock) {
  SetDrawLocked(IsTrue(Lock));
  return S_OK;
}
HRESULT CVTXDocumentCOM::FindShape(double X, double Y, IShape** pVal) {
  CVTXObject* shape = FindObject(CDPoint{X, Y});
  return handOut(pVal, shape ? MakeShapeObject(*shape) : nullptr);
}
HRESULT CVTXDocumentCOM::get_ShowConnections(VARIANT_BOOL* pVal) { return answer(pVal, ToVariantBool(drawConnections_)); }
HRESULT CVTXDocumentCOM::put_ShowConnections(VARIANT_BOOL value) {
  SetDrawConn(IsTrue(value));
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_ShowSelectedArea(VARIANT_BOOL* pVal) { return answer(pVal, ToVariantBool(showSelArea_)); }
HRESULT CVTXDocumentCOM::put_ShowSelectedArea(VARIANT_BOOL value) {
  SetShowSelArea(IsTrue(value));
  return S_OK;
}
HRESULT CVTXDocumentCOM::GetSelectedArea(IRect** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Unlike get_Area this makes a separate object, not one bound to the document's rectangle. While
  // the selected area is not shown, the whole area is answered instead.
  ComPtr<IRect> made = NewRectObject(showSelArea_ ? selArea_ : area_);
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(IRect::iid, reinterpret_cast<void**>(pVal));
}
HRESULT CVTXDocumentCOM::SetSelectedArea(double X, double Y, double Width, double Height) {
  // A negative width or height puts the sides in reverse: 1, 2, -0.5, 1 gives left 1 and right
  // 0.5, which the swaps turn into {0.5, 2, 1, 3}.
  CDRect r{X, Y, X + Width, Y + Height};
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  SetSelArea(r);
  return S_OK;
}
HRESULT CVTXDocumentCOM::get_HighQualityPictures(VARIANT_BOOL* pVal) {
  return answer(pVal, ToVariantBool(highQualityPictures_));
}
HRESULT CVTXDocumentCOM::put_HighQualityPictures(VARIANT_BOOL value) {
  SetHighQualityPictures(IsTrue(value));
  return S_OK;
}
HRESULT CVTXDocumentCOM::CalculateArea(IRect** pVal) {
  if (!pVal) return E_POINTER;
  // The overload without arguments refreshes the stored rectangle first, so an object handed out
  // by an earlier call shows the new values as well.
  CalculateArea();
  // Bound to the stored rectangle, with nobody to tell: setting its sides changes only that.
  return HandOutCached(calculatedAreaObject_, pVal, [this] {
    return BindRectObject(calculatedArea_, &calculatedAreaObject_, self(), nullptr);
  });
}
HRESULT CVTXDocumentCOM::GetShapeByID(LONG ID, IShape** pVal) {
  CVTXObject* shape = GetShapeByID(static_cast<std::int32_t>(ID));
  return handOut(pVal, shape ? MakeShapeObject(*shape) : nullptr);
}
HRESULT CVTXDocumentCOM::FindShapesByParam(VARIANT Key, VARIANT Item, VARIANT_BOOL CompareItem, IShapes** pVal) {
  if (!pVal) return E_POINTER;
  CVTXObjectList found;
  // Any non-zero CompareItem counts as true here, whereas IsTrue elsewhere accepts only
  // VARIANT_TRUE (-1).
  FindShapesByParam(Key, Item, CompareItem != VARIANT_FALSE, found);
  return handOut(pVal, hooks().makeShapes ? hooks().makeShapes(*this, std::move(found)) : nullptr);
}
HRESULT CVTXDocumentCOM::FindShapesByName(BSTR Name, IShapes** pVal) {
  if (!pVal) return E_POINTER;
  CVTXObjectList found;
  FindShapesByName(platform::com::bstrToCp1251(Name), found);
  return handOut(pVal, hooks().makeShapes ? hooks().makeShapes(*this, std::move(found)) : nullptr);
}
HRESULT CVTXDocumentCOM::SetIEDocument(IDispatch* IEDoc) {
  if (hooks().setIEDocument) hooks().setIEDocument(*this, IEDoc);
  return S_OK;
}
HRESULT CVTXDocumentCOM::ProcessMessage(VARIANT_BOOL WaitMessage) {
  if (QCoreApplication::instance()) {
    // Waiting blocks until an event arrives when none is pending; otherwise only pending events
    // are handled. Without an application object there is nothing to pump.
    QCoreApplication::processEvents(WaitMessage != VARIANT_FALSE ? QEventLoop::WaitForMoreEvents
                                                                  : QEventLoop::AllEvents);
  }
  return S_OK;
}
HRESULT CVTXDocumentCOM::ConnectObject(BSTR Name, IDispatch* Object, VARIANT_BOOL* pVal) {
  const bool done =
      hooks().connectObject && hooks().connectObject(*this, platform::com::bstrToCp1251(Name), Object);
  return answer(pVal, ToVariantBool(done));
}
HRESULT CVTXDocumentCOM::DisconnectObject(BSTR Name, VARIANT_BOOL* pVal) {
  const bool done = hooks().disconnectObject && hooks().disconnectObject(*this, platform::com::bstrToCp1251(Name));
  return answer(pVal, ToVariantBool(done));
}
