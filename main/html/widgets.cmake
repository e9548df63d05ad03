# The HTML view's windows: the control around the renderer, the framed panel, the drag scroll
# container and the welcome browser, with the control's own resources.
target_sources(${ROOM} PRIVATE
  torvel_html.cpp method_call.cpp local_files.cpp frame_pieces.cpp torvel_shtml.cpp drag_scroll.cpp
  torvel_shtml_sc.cpp torvel_welcome.cpp program_shell_services.cpp resources/html_resources.qrc)
target_link_libraries(${ROOM} PUBLIC platform_ui main_shell_core main_shell_startup Qt6::Widgets)

set(html_widget_test_support ${CMAKE_CURRENT_SOURCE_DIR}/testdata/widget_test_resources.qrc
    ${PROJECT_SOURCE_DIR}/platform/gfx/lsan_suppressions_for_tests.cpp)
qelvar_test(NAME html_control_test SOURCES html_control_test.cpp ${html_widget_test_support} LIBS main_html LABEL gui)
qelvar_test(NAME html_hosts_test SOURCES html_hosts_test.cpp ${html_widget_test_support} LIBS main_html LABEL gui)
qelvar_test(NAME html_screens_test SOURCES html_screens_test.cpp ${html_widget_test_support} LIBS main_html main_cards
            LABEL gui)
foreach(test html_hosts_test html_screens_test)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE QELVAR_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  endif()
endforeach()

# Clicks on the sample city's pages where their links are drawn; tools/citygen generates the pages
# and is read after this folder.
qelvar_test(NAME html_drawn_clicks_test SOURCES html_drawn_clicks_test.cpp ${html_widget_test_support}
            LIBS main_html main_cards LABEL gui)
if(TARGET html_drawn_clicks_test)
  function(qelvar_html_drawn_clicks_city_pages)
    if(NOT TARGET city_pages)
      set_target_properties(html_drawn_clicks_test PROPERTIES EXCLUDE_FROM_ALL TRUE)
      return()
    endif()
    target_compile_definitions(html_drawn_clicks_test PRIVATE QELVAR_CITY_PAGES="${QELVAR_CITY_PAGES}")
    add_dependencies(html_drawn_clicks_test city_pages)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_html_drawn_clicks_city_pages)
endif()

# The real program on a real X screen. It runs alone: a second qelvarru would put other tests'
# start-ups into log mode.
if(NOT QELVAR_FUZZ)
  add_executable(html_welcome_x_test html_welcome_x_test.cpp)
  target_link_libraries(html_welcome_x_test PRIVATE platform_xsession Qt6::Gui GTest::gtest GTest::gtest_main)
  qelvar_uses_map_control(html_welcome_x_test)
  add_test(NAME html_welcome_on_real_x COMMAND html_welcome_x_test)
  set_tests_properties(html_welcome_on_real_x PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 300)
  function(qelvar_html_welcome_x_city_folder)
    target_compile_definitions(html_welcome_x_test PRIVATE QELVAR_CITY_FOLDER="${QELVAR_CITY_ROOT}/city/qelvarru")
    add_dependencies(html_welcome_x_test city_folders)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_html_welcome_x_city_folder)
endif()
