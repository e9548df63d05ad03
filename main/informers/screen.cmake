# The ready program folder as a kiosk on a real X server without a window manager, fed by our test
# site: the window covers the screen, the hint closes on a click, the news strip moves.
qelvar_test(NAME kiosk_screen_test SOURCES kiosk_screen_test.cpp
  LIBS main_shell_core platform_settings platform_xsession testsite LABEL e2e TIMEOUT 240)
if(TARGET kiosk_screen_test)
  qelvar_uses_map_control(kiosk_screen_test)
  # The sample folders' place is decided in tools/, which is read after this folder.
  function(qelvar_kiosk_screen_folder)
    target_compile_definitions(kiosk_screen_test PRIVATE QELVAR_CITY_FOLDER="${QELVAR_CITY_ROOT}/city/qelvarru")
    add_dependencies(kiosk_screen_test city_folders)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_kiosk_screen_folder)
endif()
