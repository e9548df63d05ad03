#pragma once
// CVTXPrintRecord: the part of the print settings a document file keeps, its last section. Only the
// four margins are taken back when a file is read; the orientation is written for readers that
// want it. The print run (dialog, sheets, scale) lives with printing and reads the margins here.

#include "platform/sys/archive.h"

#include <cstdint>

struct CVTXPrintRecord {
  // The only version written, with its body length.
  static constexpr std::int32_t kVersion = 2;
  static constexpr std::int32_t kBodyBytes = 28;

  // Blank border of the printed poster, whole millimetres.
  std::int32_t topMargin = 15;
  std::int32_t rightMargin = 25;
  std::int32_t bottomMargin = 15;
  std::int32_t leftMargin = 25;
  // 1 portrait, 2 landscape.
  std::int16_t orientation = 1;

  // Reading takes the margins from a full version-2 body only and skips any other record whole; a
  // record whose length runs past the file fails the archive.
  void Serialize(platform::sys::Archive& archive);

  friend bool operator==(const CVTXPrintRecord&, const CVTXPrintRecord&) = default;
};
