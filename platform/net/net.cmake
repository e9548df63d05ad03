# Network access for the informers and the updater: asynchronous URL reads on the event loop, and
# the system side of the event-driven sockets (watches, look-ups, error codes).
target_sources(${ROOM} PRIVATE http_message.cpp url_reader.cpp sockets.cpp)
target_link_libraries(${ROOM} PUBLIC platform_ui platform_text_qt Qt6::Network)

qelvar_test(NAME url_reader_test SOURCES url_reader_test.cpp LIBS platform_net testsite main_codecs)
qelvar_test(NAME http_message_test SOURCES http_message_test.cpp LIBS platform_net)
qelvar_fuzz(NAME http_message_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_message_fuzz.cpp LIBS ${ROOM}
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/http SECONDS 10)
