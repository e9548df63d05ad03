#pragma once
// CVTXGrid: the document's guide lines. A centre and a step in metres, a visibility flag, an align
// flag that hosts consult (the engine moves nothing to the grid itself), the smallest on-screen
// spacing at which a direction is drawn and a colour with its opacity. Every change marks the
// owning document modified, redraws its window and is announced (EvGridChanged, ParametersChange).

#include "engine/shapes/geometry.h"
#include "platform/com/comptr.h"
#include "platform/sys/archive.h"

#include <cstdint>

class CVTXDocumentCOM;
struct IGrid;

class CVTXGrid {
 public:
  // 0.3 inch: the grid of a drawing in the default unit.
  static constexpr CDSize kDefaultStep{0.00762, 0.00762};
  // Grid lines closer than this many pixels are not drawn.
  static constexpr CSize kDefaultMinStep{8, 8};
  // Dark blue (red in the low byte) at the faint opacity of a guide.
  static constexpr std::uint32_t kDefaultColorWord = 0x20800000;
  // The record in the document file: two flags, four reals, two integers, the colour word.
  static constexpr std::size_t kRecordBytes = 52;

  CVTXGrid();
  // Copies the settings only: no owner, no automation object, nothing announced.
  CVTXGrid(const CVTXGrid& other);
  // Copies the settings, keeps owner and automation object, announces.
  CVTXGrid& operator=(const CVTXGrid& other);
  ~CVTXGrid();

  void Reset();
  void SetOwner(CVTXDocumentCOM* owner) { owner_ = owner; }
  CVTXDocumentCOM* GetOwner() const { return owner_; }

  bool GetShow() const { return show_; }
  void SetShow(bool on);
  bool GetAlign() const { return align_; }
  void SetAlign(bool on);
  const CDPoint& GetCenter() const { return centre_; }
  void SetCenter(const CDPoint& centre);
  const CDSize& GetStep() const { return step_; }
  void SetStep(const CDSize& step);
  const CSize& GetStepMin() const { return minStep_; }
  void SetStepMin(const CSize& minStep);
  // The platform colour value (red in the low byte).
  std::uint32_t GetColor() const { return colorWord_ & 0xFFFFFF; }
  // The colour with its opacity as 0xAARRGGBB.
  std::uint32_t GetColorArgb() const;
  void SetColor(std::uint32_t color);
  std::uint8_t GetAlpha() const { return static_cast<std::uint8_t>(colorWord_ >> 24); }
  void SetAlpha(std::uint8_t alpha);
  std::uint32_t GetColorWord() const { return colorWord_; }
  // Align on with a usable step in at least one direction.
  bool IsActive() const { return align_ && (step_.cx > 0 || step_.cy > 0); }

  // The record; reading stores the fields without announcing. The document file's version does not
  // change the record.
  void Serialize(platform::sys::Archive& archive, std::int32_t version = 1);

  // The automation object with one more reference, made on first request (null until the object
  // model provides one) and cached without a reference.
  platform::com::ComPtr<IGrid> GetInterface();

  bool SameSettings(const CVTXGrid& other) const;
  // Takes the settings without announcing (a document file being read in).
  void CopySettings(const CVTXGrid& other);

 private:
  void defaults();
  void fireChange();

  bool show_ = false;
  bool align_ = false;
  CDPoint centre_;
  CDSize step_ = kDefaultStep;
  CSize minStep_ = kDefaultMinStep;
  std::uint32_t colorWord_ = kDefaultColorWord;
  CVTXDocumentCOM* owner_ = nullptr;
  IGrid* automation_ = nullptr;
};
