# The card directory's view of the map tables.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/card_tables.cpp)
target_link_libraries(${ROOM} PUBLIC main_cards platform_text)
qelvar_test(NAME card_tables_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/card_tables_test.cpp LIBS ${ROOM})
