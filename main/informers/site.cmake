# The exchanges with the program's own web site: the two feed windows and the usage upload at exit.
target_sources(${ROOM} PRIVATE site_feeds.cpp Form8.cpp site_services.cpp)
target_link_libraries(${ROOM} PUBLIC main_cards main_codecs)

qelvar_test(NAME site_feeds_test SOURCES site_feeds_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)
qelvar_test(NAME usage_upload_test SOURCES Form8_test.cpp LIBS main_informers testsite LABEL gui)

# The program as a process against our test site.
qelvar_test(NAME site_program_test SOURCES site_program_test.cpp LIBS main_shell_core platform_settings testsite
  LABEL e2e)
if(TARGET site_program_test)
  qelvar_uses_map_control(site_program_test)
  function(qelvar_site_program_folder)
    target_compile_definitions(site_program_test PRIVATE QELVAR_CITY_FOLDER="${QELVAR_CITY_ROOT}/city/qelvarru")
    add_dependencies(site_program_test city_folders)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_site_program_folder)
endif()
