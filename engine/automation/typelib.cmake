# The type library LineforgeFoundation: generated from its description at build time, with the
# getter that LoadRegTypeLib calls.
include(${PROJECT_SOURCE_DIR}/tools/tlbgen/TypeLibrary.cmake)
qelvar_type_library(${ROOM} DATA ${CMAKE_CURRENT_LIST_DIR}/LineforgeFoundation
  HEADER engine/automation/lineforge_foundation.h)
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/typelib.cpp)
target_link_libraries(${ROOM} PUBLIC platform_com)

if(NOT QELVAR_FUZZ)
  # The engine library's stand-in for the registration test: registration and the getter.
  add_library(engine_typelib_module MODULE ${CMAKE_CURRENT_LIST_DIR}/engine_module.cpp)
  target_link_libraries(engine_typelib_module PRIVATE ${ROOM} engine_document)

  qelvar_test(NAME engine_typelib_test SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/typelib_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dispatch_test.cpp
    LIBS ${ROOM} platform_com)
  target_compile_definitions(engine_typelib_test PRIVATE
    ENGINE_MODULE_PATH="$<TARGET_FILE:engine_typelib_module>" PLATFORM_COM_PATH="$<TARGET_FILE:platform_com>")
  add_dependencies(engine_typelib_test engine_typelib_module)
endif()
