# The card page: the page builder, its working-hours block, the phone formatter and the escaping
# of card texts. Plain code over system text; the card pane and the word search read the page.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/page_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_phone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/working_hours.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cart_to_html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_page_startup.cpp)
target_link_libraries(${ROOM} PUBLIC main_shell_core platform_text)

qelvar_test(NAME card_page_parts_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/format_phone_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/working_hours_test.cpp
  LIBS ${ROOM})
# The store cases read archives; without a settings file the archive passwords take their defaults.
qelvar_test(NAME cart_to_html_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cart_to_html_test.cpp LIBS ${ROOM} main_html
            ENV QELVAR_SETTINGS_FILE=${CMAKE_CURRENT_BINARY_DIR}/cart_to_html_test_no_settings.ini)

qelvar_fuzz(NAME card_page_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_page_fuzz.cpp LIBS ${ROOM}
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/page_fuzz_seeds SECONDS 10)
