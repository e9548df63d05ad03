# The style record of classes and shapes, with the pens and fonts made from it.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/draw_parameters.cpp)
# The record logs through the engine-wide log and resolves aliases with the engine's settings.
target_link_libraries(${ROOM} PUBLIC engine_document platform_sys platform_gfx)

qelvar_test(NAME draw_parameters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_parameters_test.cpp LIBS ${ROOM})
