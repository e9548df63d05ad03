# Printing: the print settings and dialog with its preview, the system's printers (Qt print
# support over CUPS) and the file printer that writes PDF or PNG files, and the print run that lays
# the document out as a poster of sheets.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/print_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_prev_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_target.cpp)
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
target_link_libraries(${ROOM} PUBLIC Qt6::Widgets Qt6::PrintSupport)

qelvar_test(NAME engine_print_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/print_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM} LABEL gui)
qelvar_test(NAME engine_print_cups_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/print_cups_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
  LIBS ${ROOM} LABEL gui)
