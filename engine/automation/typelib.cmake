# The type library LineforgeFoundation: generated from its description at build time, with the
# getter that LoadRegTypeLib calls.
include(${PROJECT_SOURCE_DIR}/tools/tlbgen/TypeLibrary.cmake)
qelvar_type_library(${ROOM} DATA ${CMAKE_CURRENT_LIST_DIR}/LineforgeFoundation
  HEADER engine/automation/lineforge_foundation.h)
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/typelib.cpp)
target_link_libraries(${ROOM} PUBLIC platform_com)
