# Component object model: interfaces, counts, texts, variants, arrays, error information, events.
target_sources(${ROOM} PRIVATE
  com.cpp guid.cpp bstr.cpp variant.cpp safearray.cpp errorinfo.cpp dispatch.cpp enumvariant.cpp
  connection.cpp)
target_link_libraries(${ROOM} PRIVATE platform_text)
target_link_libraries(${ROOM} PUBLIC ${CMAKE_DL_LIBS})

qelvar_test(NAME com_core_test SOURCES guid_test.cpp comobject_test.cpp LIBS platform_com Threads::Threads)
qelvar_test(NAME com_values_test SOURCES bstr_test.cpp variant_test.cpp safearray_test.cpp LIBS platform_com platform_text)
qelvar_test(NAME com_services_test SOURCES errorinfo_test.cpp enumvariant_test.cpp connection_test.cpp
  LIBS platform_com Threads::Threads)

# The class registry over the settings store's classes root, and in-process servers.
target_sources(${ROOM} PRIVATE registry.cpp)
target_link_libraries(${ROOM} PRIVATE platform_settings)

# qelvar_com_server(<target>): after each build of the server library <target>, registers it with
# tools/comreg in the build tree's settings store (<build>/settings.ini), so that programs run from
# the build tree with QELVAR_SETTINGS_FILE pointing there find its classes. Installation runs comreg
# again against the user's store.
function(qelvar_com_server target)
  if(QELVAR_FUZZ)
    return()
  endif()
  add_dependencies(${target} comreg)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env QELVAR_SETTINGS_FILE=${PROJECT_BINARY_DIR}/settings.ini
            $<TARGET_FILE:comreg> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} in the build tree's settings store"
    VERBATIM)
endfunction()

if(NOT QELVAR_FUZZ)
  add_library(com_test_server MODULE testserver.cpp)
  target_link_libraries(com_test_server PRIVATE platform_com)
  qelvar_com_server(com_test_server)

  qelvar_test(NAME com_registry_test SOURCES registry_test.cpp LIBS platform_com platform_settings)
  target_compile_definitions(com_registry_test PRIVATE
    COMREG_PATH="$<TARGET_FILE:comreg>" TEST_SERVER_PATH="$<TARGET_FILE:com_test_server>"
    PLATFORM_COM_PATH="$<TARGET_FILE:platform_com>")
  add_dependencies(com_registry_test comreg com_test_server)
endif()

qelvar_fuzz(NAME com_convert_fuzz SOURCES convert_fuzz.cpp LIBS platform_com SECONDS 15)
