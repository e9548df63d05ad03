# The card editor's work on cards: list, save with its verified copy, new cards, delete, edits.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cart_editing.cpp)
target_link_libraries(${ROOM} PUBLIC main_cards main_codecs main_shell_core platform_sys platform_text)
qelvar_test(NAME cart_editing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cart_editing_test.cpp LIBS ${ROOM})
