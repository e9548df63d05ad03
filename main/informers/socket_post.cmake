# The socket POST control: one HTTP POST over a socket object, with status texts and time-outs.
target_sources(${ROOM} PRIVATE torvel_socketmaster.cpp)
target_link_libraries(${ROOM} PUBLIC main_shell_startup platform_ui)

qelvar_test(NAME socket_post_test SOURCES torvel_socketmaster_test.cpp LIBS main_informers testsite main_codecs)
qelvar_test(NAME http_clients_test SOURCES http_clients_test.cpp LIBS main_informers testsite)
