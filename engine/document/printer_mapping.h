#pragma once
// PrinterMapping: the conversion of document points to printer pixels on the sheet being printed,
// supplied by the print settings. The document's printer conversions are built on it.

#include "engine/shapes/geometry.h"

class PrinterMapping {
 public:
  virtual ~PrinterMapping() = default;

  // A document point to a printer pixel of the current sheet.
  virtual CPoint DocToPDC(double x, double y) const = 0;
  // Millimetres of paper per document metre.
  virtual double GetPrintScale() const = 0;
  // Printer pixels per millimetre.
  virtual double GetDotsPerMMX() const = 0;
  virtual double GetDotsPerMMY() const = 0;
  // Whether the document's grid goes to paper with the layers.
  virtual bool IsPrintGrid() const { return false; }
};
