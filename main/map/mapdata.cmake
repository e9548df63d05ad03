# Map object table, map-data driver and photo catalogue; the generated tables of the sample city.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mapobjecttable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photocatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mapdatadriver.cpp)

# The city's tables are written at build time by tools/citygen into the build tree.
set(_citygen_out ${CMAKE_CURRENT_BINARY_DIR}/generated)
foreach(_profile full small)
  set(_files)
  foreach(_part records points catalogue set)
    list(APPEND _files ${_citygen_out}/${_profile}/${_profile}_${_part}.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${_files}
    COMMAND citygen --profile ${_profile} --out ${_citygen_out}/${_profile}
    DEPENDS citygen
    COMMENT "Generating the ${_profile} map of the sample city"
    VERBATIM)
  set(_citygen_${_profile} ${_files})
endforeach()
add_library(main_map_data STATIC ${_citygen_full} ${_citygen_small})
target_include_directories(main_map_data PUBLIC ${PROJECT_SOURCE_DIR})
# The tables are data: no optimisation or debug information is worth their compile time.
set_source_files_properties(${_citygen_full} ${_citygen_small} PROPERTIES COMPILE_OPTIONS "-O0;-g0")
target_link_libraries(${ROOM} PUBLIC main_map_data)

qelvar_test(NAME mapdata_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mapdatadriver_test.cpp ${CMAKE_CURRENT_LIST_DIR}/builtinmapdata_test.cpp
  LIBS ${ROOM} citygen_model platform_text)
