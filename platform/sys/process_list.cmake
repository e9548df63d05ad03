# The process list with owners and termination (the updater ends the main program's processes).
target_sources(${ROOM} PRIVATE process_list.cpp)
