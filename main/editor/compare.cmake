# The card comparison window.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Form5.cpp)
qelvar_test(NAME form5_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/form5_test.cpp LIBS ${ROOM} LABEL gui)
# The logotype review window.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Form6.cpp)
qelvar_test(NAME form6_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/form6_test.cpp LIBS ${ROOM} LABEL gui)
