#pragma once
// Small enumerations shared by shapes, classes and the selection.

#include <cstdint>

// Drawn look of a shape.
enum KvtShapeStateEnum : std::int32_t { ssNormal = 0, ssSelected = 1 };

// Where a shape joins a selection; the bits combine (3 = the only one, at the head).
enum KvtSelectionEnum : std::int32_t { smToTail = 0, smToHead = 1, smSingle = 2 };

// How shapes are being picked: by a point, or by a rectangle that must hold them.
enum KvtSelectModeEnum : std::int32_t { smPickPoint = 1, smPickRect = 2 };

// Positions in lists; two names share 0.
enum KvtPosEnum : std::int32_t { cpHead = 0, cpTail = -1, cpBefore = 0, cpAfter = 1 };

// What a selection notice reports.
enum SelectionChangeCode : std::int32_t {
  scBatch = 0,     // a batch begins (changing) or ends (changed); no shape
  scAdded = 1,
  scRemoved = 2,
  scExternal = 3,  // a selected shape is changed from outside; no document event
};
