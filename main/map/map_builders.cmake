# The map builders: the city's records drawn as engine shapes from the main window's templates.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/map_builders.cpp)
target_link_libraries(${ROOM} PUBLIC engine_automation platform_text)
qelvar_test(NAME map_builders_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_builders_test.cpp LIBS ${ROOM} main_shell LABEL gui)
