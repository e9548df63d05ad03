// The enhanced metafile of the whole document area.

#include "engine/document/document.h"
#include "platform/gfx/emf.h"
#include "platform/sys/atomic_file.h"

#include <algorithm>
#include <cmath>

CVTXDocumentCOM::ExportStatus CVTXDocumentCOM::ExportEMF(const std::string& path) {
  // The surface only names the reference size; the drawing itself is kept as records, so no
  // limit of rasters applies.
  const double w = area_.Width() * view_.pxPerMetreX / view_.scale;
  const double h = area_.Height() * view_.pxPerMetreY / view_.scale;
  constexpr double kLargest = 1 << 30;
  const int width = std::isfinite(w) ? static_cast<int>(std::clamp(std::round(w), 1.0, kLargest)) : 1;
  const int height = std::isfinite(h) ? static_cast<int>(std::clamp(std::round(h), 1.0, kLargest)) : 1;
  platform::gfx::EmfDevice emf(width, height);
  // The selected area belongs to the window, not to the picture.
  const bool showSel = showSelArea_;
  showSelArea_ = false;
  Draw(emf, area_, DocToDC(CDPoint{area_.left, area_.top}));
  showSelArea_ = showSel;
  const std::string bytes = emf.finish();
  const std::string error = platform::sys::replaceFileAtomically(path, bytes);
  if (!error.empty()) return reportExportFailure(path, error);
  return ExportStatus::Written;
}
