#pragma once
// The five primitive shapes of the engine: lines, polygons, rectangles, arcs and texts.

#include "engine/shapes/arc.h"
#include "engine/shapes/line.h"
#include "engine/shapes/polygon.h"
#include "engine/shapes/rectangle.h"
#include "engine/shapes/text.h"

namespace VTXGlobalNS {

// Attaches the factories of the five shapes to ArchiveClassRegistry::engine(), so that classes
// create them and files load them by name. Runs once; RegisterEngineTypes calls it.
void RegisterPrimitiveShapes();

}  // namespace VTXGlobalNS
