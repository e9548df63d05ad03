# The real map control's place on the main window.
target_sources(${ROOM} PRIVATE lineforge_site.cpp)

# The site and the main window's load against the real control, registered in the test's own store.
qelvar_test(NAME lineforge_site_test SOURCES lineforge_site_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_shell platform_settings LABEL gui)
if(TARGET lineforge_site_test)
  qelvar_uses_map_control(lineforge_site_test)
  target_compile_definitions(lineforge_site_test PRIVATE QELVAR_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  # The sample city's archive program folder is made by tools/citygen, read after this folder.
  function(qelvar_lineforge_site_city_folder)
    target_compile_definitions(lineforge_site_test PRIVATE QELVAR_CITY_FOLDER="${QELVAR_CITY_ROOT}/city/qelvarru")
    add_dependencies(lineforge_site_test city_folders)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_lineforge_site_city_folder)
endif()
