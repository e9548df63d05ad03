/*
 * Keeps the selected shapes in a list for their order and in a map from shape to list position, so
 * that lookup and removal need no search. Attach, Detach and Empty funnel into add and remove,
 * which keep the two containers in step and wrap each change in its notices. FireChanging and
 * FireChanged are the gate for those notices: without a layer or a document, or during a batch,
 * nothing passes.
 */
#include "engine/shapes/selection.h"

#include "engine/shapes/type.h"

namespace {

// Repaint requests erase the background: the selected look may be wider than the normal one.
constexpr unsigned kRepaintErase = 1;

void restate(CVTXObject* shape, KvtShapeStateEnum state) {
  shape->QueryRepaint(kRepaintErase);
  shape->SetState(state);
  shape->QueryRepaint(kRepaintErase);
}

}  // namespace

bool CVTXSelection::HasClassId(KvtClassEnum id) const {
  for (const CVTXObject* s : shapes_) {
    if (s->GetClassId() == id) return true;
  }
  return false;
}

CVTXType* CVTXSelection::GetType() const {
  if (shapes_.empty()) return nullptr;
  CVTXType* type = shapes_.front()->GetType();
  for (const CVTXObject* s : shapes_) {
    if (s->GetType() != type) return nullptr;
  }
  return type;
}

KvtClassEnum CVTXSelection::GetClassId() const {
  if (shapes_.empty()) return ciError;
  const KvtClassEnum id = shapes_.front()->GetClassId();
  for (const CVTXObject* s : shapes_) {
    if (s->GetClassId() != id) return ciError;
  }
  return id;
}

void CVTXSelection::GetList(CVTXObjectList& out) const {
  out.assign(shapes_.begin(), shapes_.end());
}

void CVTXSelection::Attach(CVTXObject* shape, int mode) {
  // Tested before the single bit, so a refused shape does not cost the user the current selection.
  if (!shape || shape->GetGroupPtr()) return;
  if (mode & smSingle) {
    if (Has(shape)) {
      // Keep this one where it is and drop every other.
      for (auto it = shapes_.begin(); it != shapes_.end();) {
        // The iterator moves on before remove erases the node it stood on.
        CVTXObject* other = *it++;
        if (other != shape) remove(other);
      }
      return;
    }
    Empty();
  }
  if (Has(shape)) return;
  add(shape, (mode & smToHead) != 0);
}

// The single bit is spent here and not passed on, or each shape would drop the one before it.
void CVTXSelection::Attach(const CVTXObjectList& shapes, int mode) {
  if (mode & smSingle) Empty();
  if (mode & smToHead) {
    // Backwards, because each shape goes in front: {a, b} before c inserts b, then a, giving a, b,
    // c.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) Attach(*it, smToHead);
    return;
  }
  for (CVTXObject* s : shapes) Attach(s, smToTail);
}

void CVTXSelection::Detach(CVTXObject* shape) {
  if (!Has(shape)) return;
  remove(shape);
}

void CVTXSelection::Empty() {
  while (!shapes_.empty()) remove(shapes_.front());
}

void CVTXSelection::OnExternalChanging(CVTXObject* shape) {
  if (Has(shape)) FireChanging(shape, scExternal);
}

void CVTXSelection::OnExternalChanged(CVTXObject* shape) {
  if (Has(shape)) FireChanged(shape, scExternal);
}

void CVTXSelection::LockNotifications(bool lock) {
  if (lock) {
    // Announced before the flag is set, since FireChanging is silent while locked; ending a batch
    // clears the flag first for the same reason.
    if (layer_ && !locked_) FireChanging(nullptr, scBatch);
    locked_ = true;
    return;
  }
  locked_ = false;
  FireChanged(nullptr, scBatch);
}

void CVTXSelection::FireChanging(CVTXObject* shape, SelectionChangeCode code) {
  if (!layer_ || locked_) return;
  if (DocumentLink* doc = layer_->GetDocumentLink()) doc->EvSelectionChanging(shape, code);
}

void CVTXSelection::FireChanged(CVTXObject* shape, SelectionChangeCode code) {
  if (!layer_ || locked_) return;
  DocumentLink* doc = layer_->GetDocumentLink();
  if (!doc) return;
  doc->EvSelectionChanged(shape, code);
  if (code != scExternal && !doc->IsLoading()) doc->FireSelectionChange();
}

void CVTXSelection::add(CVTXObject* shape, bool atHead) {
  FireChanging(shape, scAdded);
  auto at = shapes_.insert(atHead ? shapes_.begin() : shapes_.end(), shape);
  // List iterators survive other insertions and removals, so they can be stored.
  positions_.emplace(shape, at);
  restate(shape, ssSelected);
  FireChanged(shape, scAdded);
}

void CVTXSelection::remove(CVTXObject* shape) {
  FireChanging(shape, scRemoved);
  // The shape must be selected: the lookup result is used unchecked.
  auto it = positions_.find(shape);
  shapes_.erase(it->second);
  positions_.erase(it);
  restate(shape, ssNormal);
  FireChanged(shape, scRemoved);
}
