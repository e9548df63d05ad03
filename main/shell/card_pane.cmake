# The card pane (opening and leaving cards, the page's links, the wheel) and the on-screen keyboard.
target_sources(${ROOM} PRIVATE card_pane.cpp card_pane.h torvel_kb.cpp torvel_kb.h)

foreach(_t card_pane_test keyboard_test)
  string(REPLACE "keyboard_test" "torvel_kb_test" _src ${_t})
  qelvar_test(NAME ${_t} SOURCES ${_src}.cpp screens_for_tests.h ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
              $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
  if(TARGET ${_t})
    target_compile_definitions(${_t} PRIVATE QELVAR_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  endif()
endforeach()
