# The serialisation archive of the engine's files.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/archive.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text)

qelvar_test(NAME archive_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_test.cpp LIBS ${ROOM})
qelvar_fuzz(NAME archive_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_fuzz.cpp LIBS ${ROOM} SECONDS 10)
