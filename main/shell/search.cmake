# The main window's search: the search box, the result list it fills, the map object id box.
target_sources(${ROOM} PRIVATE Form1_search.cpp)
target_link_libraries(${ROOM} PUBLIC main_cartslist main_cards)

qelvar_test(NAME form1_search_test SOURCES form1_search_test.cpp $<TARGET_OBJECTS:main_resources> LIBS main_shell
            LABEL gui)
