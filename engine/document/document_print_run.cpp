// The document's print runs: its print dialog, made when first needed, prints the document's area
// and keeps its settings; the margins go to and come from the document file's print record.

#include "engine/document/document.h"
#include "engine/document/print_prev_dlg.h"

#include <QApplication>

CPrintPrevDlg* CVTXDocumentCOM::GetPrintDialog() {
  // A dialog needs a widgets application; a document without one has nothing to print with.
  if (!printDialog_ && qobject_cast<QApplication*>(QCoreApplication::instance()))
    printDialog_ = new CPrintPrevDlg(this);
  return printDialog_;
}

void CVTXDocumentCOM::destroyPrintDialog() {
  delete printDialog_;
  printDialog_ = nullptr;
}

bool CVTXDocumentCOM::RunPrint(const CDRect& rect) {
  CPrintPrevDlg* dialog = GetPrintDialog();
  return dialog && dialog->PrintRect(rect);
}

void CVTXDocumentCOM::RunPrinterSetup() {
  if (CPrintPrevDlg* dialog = GetPrintDialog()) dialog->PrinterSetup();
}
