# The real map control's place on the main window.
target_sources(${ROOM} PRIVATE lineforge_site.cpp)
