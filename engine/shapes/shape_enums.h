#pragma once
// Small enumerations shared by shapes, classes and the selection.

// The type library's enumerations include where a shape joins a selection (KvtSelectionEnum, whose
// bits combine: 3 = the only one, at the head) and positions in lists (KvtPosEnum; two names share 0).
#include "engine/automation/lineforge_foundation_enums.h"

#include <cstdint>

// Drawn look of a shape.
enum KvtShapeStateEnum : std::int32_t { ssNormal = 0, ssSelected = 1 };

// How shapes are being picked: by a point, or by a rectangle that must hold them.
enum KvtSelectModeEnum : std::int32_t { smPickPoint = 1, smPickRect = 2 };

// What a selection notice reports.
enum SelectionChangeCode : std::int32_t {
  scBatch = 0,     // a batch begins (changing) or ends (changed); no shape
  scAdded = 1,
  scRemoved = 2,
  scExternal = 3,  // a selected shape is changed from outside; no document event
};
