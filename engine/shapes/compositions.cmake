# Groups, compositions and graphic libraries.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composition_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/composition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library.cpp)
