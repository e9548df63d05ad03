# The card search without the window: modes, words, scores, keys, the cap and the list arrays.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/search.cpp)

qelvar_test(NAME card_search_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_test.cpp LIBS ${ROOM})
