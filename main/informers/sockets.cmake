# The event-driven socket objects and the module that routes their notifications.
target_sources(${ROOM} PRIVATE modSocketMaster.cpp CSocketMaster.cpp)
target_link_libraries(${ROOM} PUBLIC platform_net platform_sys_qt)

qelvar_test(NAME socket_master_test SOURCES socket_master_test.cpp LIBS main_informers testsite main_codecs)
