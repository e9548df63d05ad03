# The map glue of the main window: the builders of the load and the landmark pictures.
target_sources(${ROOM} PRIVATE map_view.cpp map_view.h)
