# The download control: reads into memory under the caller's tags, with progress and a log.
target_sources(${ROOM} PRIVATE torvel_http.cpp)

qelvar_test(NAME http_download_test SOURCES torvel_http_test.cpp LIBS main_informers testsite)
