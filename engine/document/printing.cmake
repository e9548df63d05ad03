# Printing: the print settings and dialog with its preview, the printer stand-in that writes PDF or
# PNG files, and the print run that lays the document out as a poster of sheets.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/print_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_prev_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_target.cpp)
target_link_libraries(${ROOM} PUBLIC Qt6::Widgets)

qelvar_test(NAME engine_print_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/print_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM} LABEL gui)
