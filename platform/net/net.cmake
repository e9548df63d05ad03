# Network access for the informers and the updater: asynchronous URL reads on the event loop, and
# the system side of the event-driven sockets (watches, look-ups, error codes).
target_sources(${ROOM} PRIVATE url_reader.cpp sockets.cpp)
target_link_libraries(${ROOM} PUBLIC platform_ui platform_text_qt Qt6::Network)

qelvar_test(NAME url_reader_test SOURCES url_reader_test.cpp LIBS platform_net testsite main_codecs)
