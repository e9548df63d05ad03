// The print run of IDocument.Print. The engine prints nothing yet: the print dialog and its job
// replace this file.

#include "engine/document/document.h"

bool CVTXDocumentCOM::RunPrint(const CDRect&) { return false; }
