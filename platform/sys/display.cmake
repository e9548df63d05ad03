# The toolkit platform for programs that must also run without a display (POSIX only: it only
# reads and sets the environment before the toolkit starts).
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display.cpp)
