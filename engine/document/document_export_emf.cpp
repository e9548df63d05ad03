// The enhanced metafile of the whole document area.

#include "engine/document/document.h"

CVTXDocumentCOM::ExportStatus CVTXDocumentCOM::ExportEMF(const std::string& path) {
  return reportExportFailure(path, "metafiles are not written yet");
}
