# Layers with groups, compositions and graphic libraries: binding loaded members and masters, and
# exporting a layer's classes as a graphic library file.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layer_library.cpp)
target_link_libraries(${ROOM} PUBLIC platform_sys)
