# The authors' tools over the whole card table: counters, SQL export of the phones, lists.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/editor_tools.cpp)
target_link_libraries(${ROOM} PUBLIC main_shell)
qelvar_test(NAME editor_tools_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_tools_test.cpp LIBS ${ROOM})
# The card comparison's work on the listed folder and the card folder.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/compare_carts.cpp)
qelvar_test(NAME compare_carts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_carts_test.cpp LIBS ${ROOM})
