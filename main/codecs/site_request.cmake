# Installation id, site request text and the reply check.
target_sources(${ROOM} PRIVATE install_id.cpp site_request.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text)

qelvar_test(NAME site_request_test SOURCES install_id_test.cpp site_request_test.cpp
            LIBS main_codecs platform_text)
