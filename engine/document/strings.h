#pragma once
// The engine's string table: every text the engine shows or logs, by id, in one place.

#include <cstdint>
#include <string>

namespace VTXGlobalNS {

enum VTXStringId : std::uint32_t {
  IDS_VTX = 0x5E80,           // "VTX", the source of every engine log entry
  IDS_DEFAULT_FACE = 0x5E81,  // "Arial"
  IDS_MAKER = 0x5E82,         // "Mervale Team"
  IDS_VIEW_CLASS = 0x5EA1,    // "Sketchwell_View", the object name of map windows
  IDS_FOLDER = 0x5F40,
  IDS_GROUP = 0x5F41,
  IDS_COMPOSITION = 0x5F42,
  IDS_LINE = 0x5F43,
  IDS_POLYGON = 0x5F44,
  IDS_RECTANGLE = 0x5F45,
  IDS_TEXT = 0x5F47,
  IDS_ARC = 0x5F4B,
  IDS_CANNOT_OPEN_HKEY = 0x5F84,
  IDS_LOADING_DOCUMENT = 0x6040,
  IDS_LOADING_LAYER = 0x6041,
  IDS_LOADING_LAYER_FROM = 0x6042,
  IDS_LOADING_COLLECTION = 0x6043,
  IDS_VIDEO_MODE = 0x6045,
  IDS_CANNOT_CREATE = 0x6046,
  IDS_LINK_ERROR = 0x6047,
  IDS_BAD_ALIAS = 0x6048,
  IDS_CANNOT_OPEN_FILE = 0x6049,
  IDS_NOT_A_DOCUMENT = 0x604A,
  IDS_SAVING_DOCUMENT = 0x604D,
  IDS_SAVING_LAYER = 0x604E,
  IDS_SAVING_LAYER_IN = 0x604F,
  IDS_SAVE_IMPOSSIBLE = 0x6050,
  IDS_LAYER_LOAD_ERROR = 0x6051,
  IDS_LAYER_CANNOT_SAVE = 0x6052,
  IDS_LOAD_EXCEPTION = 0x6053,
  IDS_SAVE_EXCEPTION = 0x6054,
  IDS_READ_ERROR = 0x6058,
  IDS_CREATING_DOCUMENT = 0x605C,
  IDS_UNLINK_ERROR = 0x605D,
  IDS_EARLY_VERSION = 0x6063,
  IDS_IMAGE_TOO_LARGE = 0x6064,
  IDS_CONNECTION_SKIPPED = 0x6065,
  IDS_EXPORT_FAILED = 0x6068,
  // Automation errors: the member fails with 0x800A0000 | id and this text.
  IDS_ERR_ILLEGAL_ARGUMENT = 0x6000,
  IDS_ERR_OBJECT_DESTROYED = 0x6001,
  IDS_ERR_INVALID_INDEX = 0x6002,
  IDS_ERR_GROUP_MEMBER = 0x6003,
  IDS_ERR_COMPOSITION_LIST = 0x6004,
  IDS_ERR_NO_OWN_STYLES = 0x6005,
  IDS_ERR_GUID_STRING = 0x6006,
  IDS_ERR_SHAPE_NOT_FOUND = 0x6007,
  IDS_ERR_WINDOW_STATE = 0x6008,
  IDS_ERR_BAD_PARAMETER = 0x6009,
  IDS_ERR_GROUP_MEMBERSHIP = 0x600A,
  IDS_ERR_NOT_A_MEMBER = 0x600B,
  IDS_ERR_ITEM_NOT_FOUND = 0x600C,
  IDS_ERR_LOADING_FILE = 0x600D,
  IDS_ERR_REGISTER_DIALOG = 0x600E,
  IDS_ERR_UNREGISTER_DIALOG = 0x600F,
  IDS_ERR_TIMER = 0x6010,
  IDS_LIBRARY_REFUSED = 0x6066,
  IDS_COMPOSITION_CYCLE = 0x6067,
  IDS_MEASUREMENT_UNITS = 0x5F79,
  IDS_LIBRARY_OPEN_ERROR = 0x5F80,
  IDS_LIBRARY_BAD_ALIAS = 0x5F8A,
  IDS_LIBRARY_FILE_ERROR = 0x5F8F,
  IDS_LIBRARY_CONFLICT = 0x5F90,
  // Printing: the print dialog's texts and the framework's field checks it shows.
  IDS_PRINT_NO_PRINTER = 0x6090,
  IDS_PRINT_SETUP_NO_PRINTER = 0x6091,
  IDS_PRINT_INCORRECT_SCALE = 0x6092,
  IDS_PRINT_COPY = 0x6093,
  IDS_PRINT_HELP_NONE = 0x6094,
  IDS_PRINT_HELP_PRINTER = 0x6095,
  IDS_PARSE_INT = 0x6096,
  IDS_PARSE_INT_RANGE = 0x6097,
  IDS_PARSE_REAL = 0x6098,
  IDS_PRINT_LEFT = 0x6099,
  IDS_PRINT_UP = 0x609A,
  IDS_PRINT_PORTRAIT = 0x609B,
  IDS_PRINT_LANDSCAPE = 0x609C,
};

// The text of an id; empty for an id the table does not hold.
std::string LoadVTXString(std::uint32_t id);

// printf-style formatting of a table text with string arguments only ("%s"); a missing argument
// leaves the place empty, and no other directive is interpreted, so a text from the table can
// never read beyond its arguments.
std::string FormatVTXString(std::uint32_t id, std::initializer_list<std::string> args);

}  // namespace VTXGlobalNS
