# Plug-ins: the document's set of loaded plug-ins with its drawing hooks, and the per-shape
# packages of plug-in link values.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/plugins.cpp)

if(NOT QELVAR_FUZZ)
  # A plug-in library for the tests, loaded through the class registry like any outside plug-in.
  add_library(engine_test_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/test_plugin.cpp)
  target_link_libraries(engine_test_plugin PRIVATE engine_automation platform_com)

  qelvar_test(NAME engine_plugins_test SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/plugins_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
    LIBS ${ROOM} LABEL gui)
  target_compile_definitions(engine_plugins_test PRIVATE
    COMREG_PATH="$<TARGET_FILE:comreg>" TEST_PLUGIN_PATH="$<TARGET_FILE:engine_test_plugin>")
  add_dependencies(engine_plugins_test comreg engine_test_plugin)
endif()
