# Geometry in document units and the document-to-screen conversion.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_transform.cpp)
target_link_libraries(${ROOM} PUBLIC Qt6::Core)

qelvar_test(NAME geometry_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/geometry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_transform_test.cpp
  LIBS ${ROOM})
