# The info pane: weather reports, weather tiles, currency rates and the pane that shows them, with
# the main window's seams for it.
target_sources(${ROOM} PRIVATE torvel_metar.cpp torvel_cbr.cpp torvel_metarviz.cpp torvel_metarviz.h
  torvel_infopane.cpp torvel_infopane.h informer_pane_services.cpp)
target_link_libraries(${ROOM} PUBLIC main_shell platform_net)

qelvar_test(NAME metar_test SOURCES torvel_metar_test.cpp LIBS main_informers testsite)
qelvar_test(NAME cbr_test SOURCES torvel_cbr_test.cpp LIBS main_informers testsite)
qelvar_test(NAME infopane_test SOURCES torvel_infopane_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)

# The program as a process, from a copy of the sample program folder.
qelvar_test(NAME pane_program_test SOURCES pane_program_test.cpp LIBS main_shell_core platform_settings testsite
  LABEL e2e)
if(TARGET pane_program_test)
  qelvar_uses_map_control(pane_program_test)
  # The sample folders' place is decided in tools/, which is read after this folder.
  function(qelvar_pane_program_folder)
    target_compile_definitions(pane_program_test PRIVATE QELVAR_CITY_FOLDER="${QELVAR_CITY_ROOT}/city/qelvarru")
    add_dependencies(pane_program_test city_folders)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_pane_program_folder)
endif()
qelvar_fuzz(NAME feeds_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/feeds_fuzz.cpp LIBS ${ROOM}
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/feeds SECONDS 10)
