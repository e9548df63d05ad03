# A host's start and end with the engine.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/host_startup.cpp)
