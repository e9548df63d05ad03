/*
 * Looks up fixed English texts by numeric id and fills string arguments into them. The texts sit
 * in one constant map; LoadVTXString copies a text out of it, and FormatVTXString starts from that
 * copy and replaces the %s marks from left to right. An id without an entry gives an empty string
 * in both calls rather than an error.
 */
#include "engine/document/strings.h"

#include <map>

namespace VTXGlobalNS {

namespace {
// Returns a reference to one shared map. LoadVTXString relies on this: it calls here twice and
// compares the iterators, which is valid only within the same container.
const std::map<std::uint32_t, const char*>& table() {
  // Built on the first call, a step C++ makes thread-safe, so the table is also ready for code
  // that runs during static initialization. The values point to string literals, which live as
  // long as the program, so nothing has to free them. A new id needs a row here besides its enum
  // value, or it reads as empty. Rows may stand in any order, but each id should appear once,
  // since the map keeps one entry per key. Changing the number or order of the %s marks in a text
  // affects its callers, because arguments are matched by position alone.
  static const std::map<std::uint32_t, const char*> t = {
      {IDS_VTX, "VTX"},
      {IDS_ERR_ILLEGAL_ARGUMENT, "Illegal argument."},
      {IDS_ERR_OBJECT_DESTROYED, "Internal object destroyed or improperly initialized."},
      {IDS_ERR_INVALID_INDEX, "Invalid index."},
      {IDS_ERR_GROUP_MEMBER, "Illegal operation. The shape is a member of the group."},
      {IDS_ERR_COMPOSITION_LIST, "Cannot create Composition - illegal list of shapes."},
      {IDS_ERR_NO_OWN_STYLES, "Internal drawing styles were not allowed for the shape."},
      {IDS_ERR_GUID_STRING, "Invalid GUID string."},
      {IDS_ERR_SHAPE_NOT_FOUND, "Cannot find shape which complies to the specified condition."},
      {IDS_ERR_WINDOW_STATE, "Illegal window state code."},
      {IDS_ERR_BAD_PARAMETER, "Incorrect parameter was used to call method."},
      {IDS_ERR_GROUP_MEMBERSHIP, "Shape is already included in the group or belongs to the other layer."},
      {IDS_ERR_NOT_A_MEMBER, "Shape does not belong to the group."},
      {IDS_ERR_ITEM_NOT_FOUND, "Item not found."},
      {IDS_ERR_LOADING_FILE, "Error while loading file."},
      {IDS_ERR_REGISTER_DIALOG,
       "Error while registering modeless dialog. Probably invalid handle was used or window has been created by "
       "other thread."},
      {IDS_ERR_UNREGISTER_DIALOG,
       "Error while unregistering modeless dialog. Probably invalid handle was used or window was already "
       "destroyed."},
      {IDS_ERR_TIMER, "Cannot create Timer object."},
      {IDS_DEFAULT_FACE, "Arial"},
      {IDS_MAKER, "Mervale Team"},
      {IDS_VIEW_CLASS, "Sketchwell_View"},
      {IDS_FOLDER, "Folder"},
      {IDS_GROUP, "Group"},
      {IDS_COMPOSITION, "Composition"},
      {IDS_LINE, "Line"},
      {IDS_POLYGON, "Polygon"},
      {IDS_RECTANGLE, "Rectangle"},
      {IDS_TEXT, "Text"},
      {IDS_ARC, "Arc"},
      {IDS_CANNOT_OPEN_HKEY, "Cannot open the HKEY section in the Windows Registry."},
      {IDS_LOADING_DOCUMENT, "Loading Document %s."},
      {IDS_LOADING_LAYER, "Loading Layer %s."},
      {IDS_LOADING_LAYER_FROM, "Loading Layer %s from %s."},
      {IDS_LOADING_COLLECTION, "Loading Graphic Collection %s from %s."},
      {IDS_VIDEO_MODE,
       "Current video displaying mode is not supported. Minimum 800x600 and 16 bit per pixel is required."},
      {IDS_CANNOT_CREATE, "Cannot create an instance of the object %s."},
      {IDS_LINK_ERROR, "%s::Link - Error %s (%s)."},
      {IDS_BAD_ALIAS, "Bad alias %s."},
      {IDS_CANNOT_OPEN_FILE, "Cannot open file %s."},
      {IDS_NOT_A_DOCUMENT, "File %s is not a Graphic Document."},
      {IDS_SAVING_DOCUMENT, "Saving document %s."},
      {IDS_SAVING_LAYER, "Saving layer %s in the document file."},
      {IDS_SAVING_LAYER_IN, "Saving layer %s in %s."},
      {IDS_SAVE_IMPOSSIBLE, "Document saving is impossible: layer %s was loaded with error."},
      {IDS_LAYER_LOAD_ERROR, "Layer %s was loaded with error."},
      {IDS_LAYER_CANNOT_SAVE, "Layer %s was loaded with error and cannot be saved."},
      {IDS_LOAD_EXCEPTION, "Exception while loading file %s (%s)."},
      {IDS_SAVE_EXCEPTION, "Exception while saving file %s (%s)."},
      {IDS_READ_ERROR, "Error reading data from file %s."},
      {IDS_CREATING_DOCUMENT, "Creating new document..."},
      {IDS_UNLINK_ERROR, "%s::UnLink - Error %s (%s)."},
      {IDS_EARLY_VERSION, "File %s has the early version format. After saving compatibility will be lost."},
      {IDS_IMAGE_TOO_LARGE, "Picture %s is larger than the picture memory limit."},
      {IDS_EXPORT_FAILED, "Cannot export picture %s (%s)."},
      {IDS_MEASUREMENT_UNITS, "Measurement units: %s."},
      {IDS_LIBRARY_OPEN_ERROR, "Error opening file %s. Check the filename and access rights."},
      {IDS_LIBRARY_BAD_ALIAS, "Bad alias %s."},
      {IDS_LIBRARY_FILE_ERROR, "File processing error."},
      {IDS_LIBRARY_CONFLICT,
       "Classes identifiers conflict (Graphics Collection and selected layer). Please refer to the list of "
       "conflicts below."},
      {IDS_LIBRARY_REFUSED,
       "Cannot create Graphic Collection from the layer %s: The layer does not comply with specified conditions."},
      {IDS_COMPOSITION_CYCLE, "Composition class %s refers to itself; masters removed."},
      {IDS_PRINT_NO_PRINTER, "Printer is not installed."},
      {IDS_PRINT_SETUP_NO_PRINTER, "Printer not installed."},
      {IDS_PRINT_INCORRECT_SCALE, "Incorrect scale"},
      {IDS_PRINT_COPY, "%s - Copy #%s"},
      {IDS_PRINT_HELP_NONE, "Help not available"},
      {IDS_PRINT_HELP_PRINTER, "Printer settings"},
      {IDS_PARSE_INT, "Please enter an integer."},
      {IDS_PARSE_INT_RANGE, "Please enter an integer between %s and %s."},
      {IDS_PARSE_REAL, "Please enter a number."},
      {IDS_PRINT_LEFT, "%s left"},
      {IDS_PRINT_UP, "%s up"},
      {IDS_PRINT_PORTRAIT, "portrait"},
      {IDS_PRINT_LANDSCAPE, "album"},
      {IDS_CONNECTION_SKIPPED, "Layer %s: connection %s names a shape the layer does not hold and was skipped."},
  };
  return t;
}
}  // namespace

// No text in the table is empty, so an empty result means that the id has no entry. The caller
// gets its own copy and may change it freely.
std::string LoadVTXString(std::uint32_t id) {
  auto it = table().find(id);
  return it == table().end() ? std::string() : std::string(it->second);
}

// For IDS_PRINT_COPY, "%s - Copy #%s", the arguments "Plan" and "2" give "Plan - Copy #2"; with
// "Plan" alone the result is "Plan - Copy #". Arguments beyond the last mark are ignored, and an
// unknown id gives an empty string whatever the arguments are.
std::string FormatVTXString(std::uint32_t id, std::initializer_list<std::string> args) {
  const std::string text = LoadVTXString(id);
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes before the look at the next character, so a percent sign that ends the
    // text is copied as it is.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      // The argument goes straight to the output and is not scanned again, so a "%s" inside a file
      // or layer name stays as written and uses up no further argument.
      if (next != args.end()) out += *next++;
      // Skips the "s"; the loop's own increment then passes on to the character after it. This
      // happens even when the arguments have run out, so no raw mark is left in the result.
      ++i;
      continue;
    }
    // Everything else is copied unchanged, so "%d" stays "%d" and "%%" stays two percent signs,
    // unlike in printf.
    out += text[i];
  }
  return out;
}

}  // namespace VTXGlobalNS
