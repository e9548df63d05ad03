# The map glue of the main window: the builders of the load and the landmark pictures.
target_sources(${ROOM} PRIVATE map_view.cpp map_view.h)
qelvar_test(NAME map_view_test SOURCES map_view_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell LABEL gui)
# The sample city's map in the main window with the registered map control, and its goldens.
qelvar_test(NAME map_view_city_test SOURCES map_view_city_test.cpp screens_for_tests.h
            ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp
            $<TARGET_OBJECTS:main_resources> LIBS main_shell main_map LABEL gui)
if(TARGET map_view_city_test)
  target_compile_definitions(map_view_city_test PRIVATE QELVAR_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  qelvar_uses_map_control(map_view_city_test)
endif()
