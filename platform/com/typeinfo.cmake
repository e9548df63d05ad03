# Type information over constant library descriptions, table-driven IDispatch, class information,
# client event sinks and loading registered type libraries. Here rather than in the engine because
# the control's library and the main program's event handlers use the same machinery.
target_sources(${ROOM} PRIVATE typeinfo.cpp dispatchimpl.cpp)
target_link_libraries(${ROOM} PRIVATE platform_settings)
