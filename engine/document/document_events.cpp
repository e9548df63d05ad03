// The document's notices: the holder calls of the Ev bundles and the IDocumentEvents raisers.

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/document.h"

using platform::com::Variant;

namespace {

namespace ev = dispid::IDocumentEvents;

// The automation objects that events hand to sinks, one function per kind. Each engine object makes
// its own once the object model exists; until then they are null.
Variant eventObject(CVTXLayer* layer) {
  // A null layer leaves the interface pointer null, and the variant is then made from a null
  // IDispatch.
  platform::com::ComPtr<ILayer> object;
  if (layer) object = layer->GetInterface();
  return Variant(static_cast<IDispatch*>(object.get()));
}
Variant eventObject(CVTXType* type) {
  platform::com::ComPtr<IClass> object = type ? type->GetInterface() : nullptr;
  return Variant(static_cast<IDispatch*>(object.get()));
}
Variant eventObject(CVTXObject* shape) {
  platform::com::ComPtr<IShape> object = shape ? shape->GetInterface() : nullptr;
  return Variant(static_cast<IDispatch*>(object.get()));
}

// Remove of LayersChange: −1 when the layer left the list, 0 when it entered it.
Variant removedFlag(bool removed) { return Variant(static_cast<std::int16_t>(removed ? -1 : 0)); }

}  // namespace

// Sends a notice to the connected sinks unless the document is in transition. EvDocumentOpened
// clears that flag, so a notice raised before that point is dropped here.
template <class... Args>
void CVTXDocumentCOM::fire(DISPID id, const Args&... args) {
  if (transition_) return;
  point_.fire(id, args...);
}

// Asks the sinks before a change. They get references to copies of the values, followed by one to
// the cancel flag, and their answers are converted and written back through the pointers. True
// means cancel. In transition nobody is asked: the values stay as they are and the answer is
// false.
bool CVTXDocumentCOM::fireBefore(DISPID id, std::span<double*> values, bool cancelIsEmpty) {
  if (transition_) return false;
  // The sinks get references to variants of ours; what they leave there is read back below.
  std::vector<Variant> proposals;
  proposals.reserve(values.size());
  for (const double* v : values) proposals.emplace_back(*v);
  Variant cancel;
  // BeforeSave hands out an empty variant, the scale and scroll notices a boolean false.
  if (!cancelIsEmpty) cancel = Variant(false);
  std::vector<VARIANT> arguments;
  // The references are taken once the vector is full, since growth would move the variants and
  // leave the pointers dangling.
  for (Variant& p : proposals) arguments.push_back(Variant::byRef(&p));
  arguments.push_back(Variant::byRef(&cancel));
  point_.fire(id, std::span<const VARIANT>(arguments));

  // A reply that cannot be read as a number keeps the proposal; one that cannot be read as a
  // boolean does not cancel.
  for (std::size_t i = 0; i < values.size(); ++i) {
    double d = 0;
    // This runs before the cancel flag is looked at, so a caller may find its values changed even
    // when the result is true.
    if (SUCCEEDED(platform::com::variantToDouble(proposals[i], d))) *values[i] = d;
  }
  if (cancel.vt == VT_BOOL) return cancel.boolVal != VARIANT_FALSE;
  bool cancelled = false;
  if (FAILED(platform::com::variantToBool(cancel, cancelled))) return false;
  return cancelled;
}

// ---------------------------------------------------------------------------------------------
// Raisers

void CVTXDocumentCOM::FCE_Open() { fire(ev::Open); }
void CVTXDocumentCOM::FCE_Close() { fire(ev::Close); }
void CVTXDocumentCOM::FCE_ScaleChange() { fire(ev::ScaleChange); }
void CVTXDocumentCOM::FCE_ScrollChange() { fire(ev::ScrollChange); }
void CVTXDocumentCOM::FCE_ParamsChange() { fire(ev::ParametersChange); }
void CVTXDocumentCOM::FCE_ActiveLayerChange() { fire(ev::ActiveLayerChange); }
void CVTXDocumentCOM::FCE_ActiveTypeChange() { fire(ev::ActiveClassChange); }
void CVTXDocumentCOM::FCE_SelectionChange() { fire(ev::SelectionChange); }

// The flag is tested here although fire tests it too. Arguments are built before a call is
// entered, so without this test GetInterface would run on the layer even in transition. The
// raisers below that pass objects need the test for the same reason.
void CVTXDocumentCOM::FCE_LayerCreate(CVTXLayer* layer) {
  if (!transition_) fire(ev::LayerCreate, eventObject(layer));
}
void CVTXDocumentCOM::FCE_LayerDelete(CVTXLayer* layer) {
  if (!transition_) fire(ev::LayerDelete, eventObject(layer));
}
void CVTXDocumentCOM::FCE_LayerChange(CVTXLayer* layer) {
  if (!transition_) fire(ev::LayerChange, eventObject(layer));
}
void CVTXDocumentCOM::FCE_LayersChange(CVTXLayer* layer, bool removed) {
  if (!transition_) fire(ev::LayersChange, eventObject(layer), removedFlag(removed));
}
void CVTXDocumentCOM::FCE_TypeCreate(CVTXType* type) {
  if (!transition_) fire(ev::ClassCreate, eventObject(type));
}
void CVTXDocumentCOM::FCE_TypeDelete(CVTXType* type) {
  if (!transition_) fire(ev::ClassDelete, eventObject(type));
}
void CVTXDocumentCOM::FCE_TypeChange(CVTXType* type) {
  if (!transition_) fire(ev::ClassChange, eventObject(type));
}
void CVTXDocumentCOM::FCE_ObjectCreate(CVTXObject* shape) {
  if (!transition_) fire(ev::ShapeCreate, eventObject(shape));
}
void CVTXDocumentCOM::FCE_ObjectDelete(CVTXObject* shape) {
  if (!transition_) fire(ev::ShapeDelete, eventObject(shape));
}
void CVTXDocumentCOM::FCE_ObjectChange(CVTXObject* shape) {
  if (!transition_) fire(ev::ShapeChange, eventObject(shape));
}
void CVTXDocumentCOM::FCE_ConnectionCreate(CVTXObject* first, CVTXObject* second) {
  if (!transition_) fire(ev::ConnectionCreate, eventObject(first), eventObject(second));
}
void CVTXDocumentCOM::FCE_ConnectionDelete(CVTXObject* first, CVTXObject* second) {
  if (!transition_) fire(ev::ConnectionDelete, eventObject(first), eventObject(second));
}

// There is no value to propose, so the cancel flag is the sole argument. StoreToFile gives up when
// this returns true.
bool CVTXDocumentCOM::FCE_BeforeSave() { return fireBefore(ev::BeforeSave, {}, true); }

bool CVTXDocumentCOM::FCE_BeforeScaleChange(double& scale) {
  double* values[] = {&scale};
  return fireBefore(ev::BeforeScaleChange, values, false);
}

// A sink may replace one coordinate and leave the other, as the two are read back separately.
bool CVTXDocumentCOM::FCE_BeforeScrollChange(double& x, double& y) {
  double* values[] = {&x, &y};
  return fireBefore(ev::BeforeScrollChange, values, false);
}

// ---------------------------------------------------------------------------------------------
// Bundles

void CVTXDocumentCOM::EvScaleChanged() {
  // The layers adapt first, then the window, and the holder hears last. Sinks are not told from
  // here; FCE_ScaleChange is a separate call.
  for (CVTXLayer* layer : layers_) layer->OnScaleChanged();
  if (window_) window_->Actualize(true);
  holder_->EvScaleChanged();
}

void CVTXDocumentCOM::EvScrollChanged() { holder_->EvScrollChanged(); }

void CVTXDocumentCOM::EvDocumentOpened() {
  // The flag must fall before FCE_Open, or fire would swallow the Open notice.
  transition_ = false;
  holder_->EvDocumentOpened();
  FCE_Open();
}

// Tells the holder alone, while EvLayerChange also raises the notice for sinks. A caller that
// wants sinks to hear of a new layer has to call FCE_LayerCreate as well.
void CVTXDocumentCOM::EvLayerCreate(CVTXLayer* layer) { holder_->EvLayerCreate(layer); }

void CVTXDocumentCOM::EvLayerChange(CVTXLayer* layer) {
  holder_->EvLayerChange(layer);
  FCE_LayerChange(layer);
}

void CVTXDocumentCOM::EvLayerDelete(CVTXLayer* layer) { holder_->EvLayerDelete(layer); }

void CVTXDocumentCOM::EvLayerListChanged(CVTXLayer* layer, bool removed) {
  // The holder gets 1 for a removed layer, unlike the sinks, which get -1 from removedFlag.
  holder_->EvLayerListChanged(layer, removed ? 1 : 0);
}

void CVTXDocumentCOM::EvLayerNowCurrent(CVTXLayer* layer, bool current) {
  holder_->EvLayerNowCurrent(layer, current ? 1 : 0);
}

void CVTXDocumentCOM::EvCurLayerChanged() { holder_->EvCurLayerChanged(); }

void CVTXDocumentCOM::EvGridChanged() {
  // Sinks hear of a grid change as a change of parameters.
  redraw();
  holder_->EvGridChanged();
  FCE_ParamsChange();
}

void CVTXDocumentCOM::EvTypeCreate(CVTXType* type) {
  holder_->EvTypeCreate(type);
  FCE_TypeCreate(type);
}

void CVTXDocumentCOM::EvTypeChange(CVTXType* type) {
  holder_->EvTypeChange(type);
  FCE_TypeChange(type);
}

// Holder and sinks are both handed the class itself, so it must still be alive during this call.
void CVTXDocumentCOM::EvTypeDelete(CVTXType* type) {
  holder_->EvTypeDelete(type);
  FCE_TypeDelete(type);
}

void CVTXDocumentCOM::EvTypeNowCurrent(CVTXType* type, bool current) { holder_->EvTypeNowCurrent(type, current ? 1 : 0); }

void CVTXDocumentCOM::EvCurTypeChanged() {
  holder_->EvCurTypeChanged();
  FCE_ActiveTypeChange();
}

void CVTXDocumentCOM::EvSemanticTreeChanged(CVTXLayer* layer, CVTXType* type, bool detached) {
  holder_->EvSemanticTreeChanged(layer, type, detached ? 1 : 0);
}

void CVTXDocumentCOM::EvDrawOrderChanged(CVTXLayer* layer, CVTXType* type, bool detached) {
  holder_->EvDrawOrderChanged(layer, type, detached ? 1 : 0);
}

void CVTXDocumentCOM::EvSelectionChanging(CVTXObject* shape, std::int32_t mode) {
  holder_->EvSelectionChanging(shape, static_cast<unsigned>(mode));
}

void CVTXDocumentCOM::EvSelectionChanged(CVTXObject* shape, std::int32_t mode) {
  holder_->EvSelectionChanged(shape, static_cast<unsigned>(mode));
  // Changes marked scExternal reach the holder but are kept from the sinks.
  if (mode != scExternal) FCE_SelectionChange();
}

void CVTXDocumentCOM::EvObjectCreate(CVTXObject* shape) {
  holder_->EvObjectCreate(shape);
  FCE_ObjectCreate(shape);
}

void CVTXDocumentCOM::EvObjectDelete(CVTXObject* shape) {
  holder_->EvObjectDelete(shape);
  FCE_ObjectDelete(shape);
}

void CVTXDocumentCOM::EvObjectChange(CVTXObject* shape) {
  holder_->EvObjectChange(shape);
  FCE_ObjectChange(shape);
}

void CVTXDocumentCOM::EvConnectionCreate(CVTXObject* first, CVTXObject* second) {
  holder_->EvConnectionCreate(first, second);
  FCE_ConnectionCreate(first, second);
}

void CVTXDocumentCOM::EvConnectionDelete(CVTXObject* first, CVTXObject* second) {
  holder_->EvConnectionDelete(first, second);
  FCE_ConnectionDelete(first, second);
}

void CVTXDocumentCOM::EvDisplayChange() {
  // The resolution is dealt with before the holder is told, so the holder reacts to a document
  // that is already up to date.
  acceptResolution();
  holder_->EvDisplayChange();
}
