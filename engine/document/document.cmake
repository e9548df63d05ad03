# The engine document: layers and their class trees, view state and conversions, shape ids, host
# notices and events, drawing onto any canvas and finding shapes.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_body.cpp)
# The document holds shapes and classes, whose library in turn logs through this one: the two
# static libraries name each other and the linker goes round them as often as needed.
target_link_libraries(${ROOM} PUBLIC engine_shapes engine_automation platform_gfx Qt6::Gui)
set_property(TARGET ${ROOM} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)

qelvar_test(NAME engine_document_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/document_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_draw_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_com_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_frame_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM})
qelvar_fuzz(NAME layer_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/layer_fuzz.cpp LIBS ${ROOM} SECONDS 10)

# The document file, the grid, the print settings record and the hooks of the automation objects.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/document_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_automation_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_com.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_export_emf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_print_run.cpp)
target_link_libraries(${ROOM} PUBLIC PNG::PNG)
qelvar_fuzz(NAME files_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_fuzz.cpp LIBS ${ROOM} SECONDS 10)
