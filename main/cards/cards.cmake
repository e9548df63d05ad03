# The card store: card records, the card text reader and writer, the loaders of start-up, and the
# .z container. The container needs no toolkit and is linked by the updater as well, so it is a
# library of its own.
add_library(main_cards_zarchive STATIC ${CMAKE_CURRENT_LIST_DIR}/zarchive.cpp)
target_include_directories(main_cards_zarchive PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(main_cards_zarchive PUBLIC main_codecs)

target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/logo_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fatal_card_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_cart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_cart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_store_startup.cpp)
target_link_libraries(${ROOM} PUBLIC main_cards_zarchive main_shell_startup main_shell_core main_codecs
                      platform_sys platform_text)

# The tests' own settings file does not exist, so the archive passwords take their defaults.
set(cards_test_env QELVAR_SETTINGS_FILE=${CMAKE_CURRENT_BINARY_DIR}/cards_test_no_settings.ini)

qelvar_test(NAME zarchive_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zarchive_test.cpp
            LIBS main_cards_zarchive ENV ${cards_test_env})
qelvar_test(NAME read_cart_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/read_cart_test.cpp LIBS ${ROOM})
qelvar_test(NAME write_cart_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/write_cart_test.cpp LIBS ${ROOM})
qelvar_test(NAME card_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_store_test.cpp LIBS ${ROOM}
            ENV ${cards_test_env})

qelvar_test(NAME card_store_startup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_store_startup_test.cpp
            LIBS ${ROOM})

qelvar_fuzz(NAME cards_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/cards_fuzz.cpp LIBS ${ROOM}
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds SECONDS 10)
qelvar_fuzz(NAME rubric_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/rubric_fuzz.cpp LIBS ${ROOM} SECONDS 10)
