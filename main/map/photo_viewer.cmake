# The photo viewer, its common dialogs and its downloads: a library of its own, since it draws on
# the main window's pictures, files and settings (main_shell), which themselves use this room.
add_library(main_photo_viewer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Form4.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_download.cpp)
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
target_link_libraries(main_photo_viewer PUBLIC main_shell main_map main_informers Qt6::Widgets Qt6::PrintSupport)

qelvar_test(NAME dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Dialogs_test.cpp LIBS main_photo_viewer)
qelvar_test(NAME form4_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Form4_test.cpp $<TARGET_OBJECTS:main_resources>
            LIBS main_photo_viewer platform_settings testsite LABEL gui)
if(TARGET form4_test)
  # The sample city's folders are named once tools/ has been read.
  function(qelvar_form4_city_folder)
    target_compile_definitions(form4_test PRIVATE QELVAR_CITY_FOLDER="${QELVAR_CITY_ROOT}/city/qelvarru"
      QELVAR_CITY_DATA="${QELVAR_CITY_ROOT}/city-editor/data")
    add_dependencies(form4_test city_folders)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_form4_city_folder)
endif()
