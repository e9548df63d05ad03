# citydata: the sample city's cards, rubricator, pages, photos and logotypes, and the program's
# pictures (tools/pictures). The card validator runs on every generation and fails the build.
add_library(citydata_model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_validator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/city_files.cpp)
target_link_libraries(citydata_model PUBLIC citygen_model main_cards platform_text qelvar_pictures JPEG::JPEG PNG::PNG)

add_executable(citydata ${CMAKE_CURRENT_LIST_DIR}/citydata_main.cpp)
target_link_libraries(citydata PRIVATE citydata_model)
target_compile_definitions(citydata PRIVATE CITYDATA_RESOURCE_MANIFEST="${PROJECT_SOURCE_DIR}/main/resources/resources.txt")
# citydata draws text at build time, and fontconfig keeps its caches for the whole process: in the
# sanitizer builds it carries the same leak suppressions as the tests, or the build would stop there.
if(QELVAR_SANITIZE OR QELVAR_FUZZ)
  target_sources(citydata PRIVATE ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp)
endif()


# ---------------------------------------------------------------------------------------------
# The ready program folders, made by every build:
#   <root>/city/qelvarru/            archive mode: both programs (with the component library they link,
#                                    the engine library libVTX.so and the map control libVTXAX.so), html/, photo/, logotypes/, and the
#                                     carts/ and rub/ archives of `updater pack`; no data/ beside it
#   <root>/city-editor/bin/          editor mode: both programs and the same pictures and pages,
#   <root>/city-editor/data/         with the card and rubricator texts beside them
# The release build of the source tree's default folder writes them to build/ itself; other builds
# keep them in their own build folder.
if(CMAKE_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/release")
  set(_city_root_default ${PROJECT_SOURCE_DIR}/build)
else()
  set(_city_root_default ${CMAKE_BINARY_DIR})
endif()
set(QELVAR_CITY_ROOT ${_city_root_default} CACHE PATH "Where the build puts the sample program folders")

if(NOT QELVAR_FUZZ)
  set(_gen ${CMAKE_BINARY_DIR}/citydata)
  set(_archive ${QELVAR_CITY_ROOT}/city/qelvarru)
  set(_editor ${QELVAR_CITY_ROOT}/city-editor)
  # The pack step reads its two roots from a settings file of its own, never the user's.
  set(_pack_settings ${CMAKE_BINARY_DIR}/citydata/pack-settings.ini)
  file(WRITE ${_pack_settings}
       "[Applications\\qelvarru\\torvel2009]\nUpdater.Pack.DataRoot=${_gen}/full/data\nUpdater.Pack.OutputRoot=${_archive}\n")

  add_custom_command(
    OUTPUT ${_gen}/full/manifest.txt ${_gen}/small/manifest.txt
    COMMAND citydata city --profile full --out ${_gen}/full
    COMMAND citydata city --profile small --out ${_gen}/small
    DEPENDS citydata
    COMMENT "Generating the sample city's cards, rubricator and pictures"
    VERBATIM)

  set(_copy_program_files
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_archive}/html ${_archive}/photo ${_archive}/logotypes
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${_gen}/full/program ${_archive}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:qelvarru> $<TARGET_FILE:updater> $<TARGET_FILE:platform_com>
            $<TARGET_FILE:VTX> $<TARGET_FILE:VTXAX> ${_archive}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_editor}/bin/html ${_editor}/bin/photo ${_editor}/bin/logotypes ${_editor}/data
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${_gen}/full/program ${_editor}/bin
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:qelvarru> $<TARGET_FILE:updater> $<TARGET_FILE:platform_com>
            $<TARGET_FILE:VTX> $<TARGET_FILE:VTXAX> ${_editor}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${_gen}/full/data ${_editor}/data)
  add_custom_command(
    OUTPUT ${_gen}/folders.stamp
    ${_copy_program_files}
    COMMAND ${CMAKE_COMMAND} -E env QELVAR_UNATTENDED=1 QELVAR_SETTINGS_FILE=${_pack_settings}
            $<TARGET_FILE:updater> pack
    COMMAND ${CMAKE_COMMAND} -E touch ${_gen}/folders.stamp
    DEPENDS ${_gen}/full/manifest.txt qelvarru updater VTX VTXAX ${_pack_settings}
    COMMENT "Filling the program folders ${_archive} and ${_editor}"
    VERBATIM)
  add_custom_target(city_folders ALL DEPENDS ${_gen}/folders.stamp)
  # The generated pages alone, for tests that read them without waiting for the program folders.
  add_custom_target(city_pages DEPENDS ${_gen}/full/manifest.txt)
  set(QELVAR_CITY_PAGES ${_gen}/full/program/html CACHE INTERNAL "The sample city's generated html folder")

  # The resource pictures belong to the directory program.
  target_link_libraries(qelvarru PRIVATE main_resources)
endif()

qelvar_test(NAME citydata_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/citydata_test.cpp
            LIBS citydata_model updater_pack Qt6::Gui TIMEOUT 600
            ENV QELVAR_SETTINGS_FILE=${CMAKE_CURRENT_BINARY_DIR}/citydata_test_no_settings.ini)
if(TARGET citydata_test)
  # The test compares its own generation with the build's program folders.
  add_dependencies(citydata_test city_folders)
  target_compile_definitions(citydata_test PRIVATE CITY_ROOT="${QELVAR_CITY_ROOT}" CITYDATA_BINARY="$<TARGET_FILE:citydata>"
    QELVAR_BINARY_DIR_AT_BUILD="${CMAKE_BINARY_DIR}" CITYDATA_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
endif()

# The archive folder starts the program: a test of its own that runs alone, since a second running
# qelvarru changes what other tests' start-ups see.
if(NOT QELVAR_FUZZ)
  add_executable(city_folder_test ${CMAKE_CURRENT_LIST_DIR}/city_folder_test.cpp)
  target_link_libraries(city_folder_test PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(city_folder_test PRIVATE CITY_ROOT="${QELVAR_CITY_ROOT}")
  add_dependencies(city_folder_test city_folders)
  qelvar_uses_map_control(city_folder_test)
  add_test(NAME city_folder_starts_qelvarru COMMAND city_folder_test)
  set_tests_properties(city_folder_starts_qelvarru PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${QELVAR_LSAN_SUPPRESSIONS}")
endif()
