# The shape base, the class tree with its ten kinds and class drawing, and the layer's selection.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection.cpp)

qelvar_test(NAME shape_objects_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_kinds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_test.cpp
  LIBS ${ROOM})
qelvar_fuzz(NAME type_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/type_fuzz.cpp LIBS ${ROOM} SECONDS 10)
