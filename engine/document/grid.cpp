/*
 * Holds a document's grid settings, reports their changes to the owning document and stores them
 * as a fixed record. Setters, Reset and assignment write the fields and then call fireChange,
 * which marks the owner changed and raises its event, or does nothing without an owner.
 * CopySettings and reading a record bypass that step. The owner and the automation pointer belong
 * to one grid object and are not part of the settings that are copied or compared.
 */
#include "engine/document/grid.h"

#include "engine/document/document.h"
#include "engine/document/document_automation_hooks.h"

CVTXGrid::CVTXGrid() { fireChange(); }

CVTXGrid::CVTXGrid(const CVTXGrid& other) { CopySettings(other); }

CVTXGrid& CVTXGrid::operator=(const CVTXGrid& other) {
  if (this != &other) CopySettings(other);
  // Assigning a grid to itself copies nothing but is still announced.
  fireChange();
  return *this;
}

CVTXGrid::~CVTXGrid() {
  IGrid* automation = automation_;
  // The member is cleared before the drop, so code reached from DropObject does not find the old
  // pointer in the grid.
  automation_ = nullptr;
  DocumentAutomationHooks::DropObject(automation);
}

void CVTXGrid::CopySettings(const CVTXGrid& other) {
  show_ = other.show_;
  align_ = other.align_;
  centre_ = other.centre_;
  step_ = other.step_;
  minStep_ = other.minStep_;
  colorWord_ = other.colorWord_;
}

bool CVTXGrid::SameSettings(const CVTXGrid& other) const {
  return show_ == other.show_ && align_ == other.align_ && centre_ == other.centre_ && step_ == other.step_ &&
         minStep_ == other.minStep_ && colorWord_ == other.colorWord_;
}

void CVTXGrid::defaults() {
  show_ = false;
  align_ = false;
  centre_ = {};
  step_ = kDefaultStep;
  minStep_ = kDefaultMinStep;
  colorWord_ = kDefaultColorWord;
}

void CVTXGrid::Reset() {
  defaults();
  fireChange();
}

void CVTXGrid::SetShow(bool on) {
  show_ = on;
  fireChange();
}

void CVTXGrid::SetAlign(bool on) {
  align_ = on;
  fireChange();
}

void CVTXGrid::SetCenter(const CDPoint& centre) {
  centre_ = centre;
  fireChange();
}

void CVTXGrid::SetStep(const CDSize& step) {
  step_ = step;
  fireChange();
}

void CVTXGrid::SetStepMin(const CSize& minStep) {
  minStep_ = minStep;
  fireChange();
}

std::uint32_t CVTXGrid::GetColorArgb() const {
  const std::uint32_t red = colorWord_ & 0xFF;
  const std::uint32_t green = (colorWord_ >> 8) & 0xFF;
  const std::uint32_t blue = (colorWord_ >> 16) & 0xFF;
  // Red and blue change places while the opacity byte stays: the default word 0x20800000 has 0x80
  // in its blue byte and becomes 0x20000080.
  return (colorWord_ & 0xFF000000u) | (red << 16) | (green << 8) | blue;
}

void CVTXGrid::SetColor(std::uint32_t color) {
  // The top byte of the argument is ignored, so the opacity survives a change of colour.
  colorWord_ = (colorWord_ & 0xFF000000u) | (color & 0xFFFFFF);
  fireChange();
}

void CVTXGrid::SetAlpha(std::uint8_t alpha) {
  colorWord_ = (colorWord_ & 0xFFFFFF) | (std::uint32_t{alpha} << 24);
  fireChange();
}

void CVTXGrid::fireChange() {
  if (!owner_) return;
  // The old value is not compared, so setting the same value again also marks the document
  // changed.
  owner_->SetChangedFlag(true);
  // EvGridChanged redraws the window and stays silent while the document loads.
  owner_->EvGridChanged();
}

void CVTXGrid::Serialize(platform::sys::Archive& archive, std::int32_t /*version*/) {
  if (archive.isStoring()) {
    // Reading below takes the fields in this same order, so the two lists must change together.
    // The sizes add up to 8 + 32 + 8 + 4 = 52 bytes, the value of kRecordBytes.
    archive.writeInt32(show_ ? 1 : 0);
    archive.writeInt32(align_ ? 1 : 0);
    archive.writeDouble(centre_.x);
    archive.writeDouble(centre_.y);
    archive.writeDouble(step_.cx);
    archive.writeDouble(step_.cy);
    archive.writeInt32(minStep_.cx);
    archive.writeInt32(minStep_.cy);
    archive.writeUInt32(colorWord_);
    return;
  }
  // Read aside: a record cut short changes nothing.
  CVTXGrid read(*this);
  read.show_ = archive.readInt32() != 0;
  read.align_ = archive.readInt32() != 0;
  read.centre_.x = archive.readDouble();
  read.centre_.y = archive.readDouble();
  read.step_.cx = archive.readDouble();
  read.step_.cy = archive.readDouble();
  read.minStep_.cx = archive.readInt32();
  read.minStep_.cy = archive.readInt32();
  read.colorWord_ = archive.readUInt32();
  if (archive.failed()) return;
  CopySettings(read);
}

platform::com::ComPtr<IGrid> CVTXGrid::GetInterface() {
  // The cached pointer holds no reference of its own, so it must not outlast the object;
  // MakeGridObject is given its address as well as the grid.
  if (automation_) return platform::com::ComPtr<IGrid>(automation_);
  platform::com::ComPtr<IGrid> made = DocumentAutomationHooks::MakeGridObject(*this, &automation_);
  automation_ = made.get();
  return made;
}
