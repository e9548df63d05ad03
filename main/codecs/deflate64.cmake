# Deflate64 codec: the raw stream decoder and encoder of the archives and packed texts.
target_sources(${ROOM} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/deflate64_inflate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deflate64_deflate.cpp)

qelvar_test(NAME deflate64_inflate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deflate64_inflate_test.cpp
  LIBS main_codecs ZLIB::ZLIB)

qelvar_test(NAME deflate64_deflate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deflate64_deflate_test.cpp
  LIBS main_codecs ZLIB::ZLIB)

qelvar_test(NAME deflate64_7zip_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deflate64_7zip_test.cpp
  LIBS main_codecs ZLIB::ZLIB)
if(TARGET deflate64_7zip_test)
  target_compile_definitions(deflate64_7zip_test PRIVATE
    DEFLATE64_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/testdata/deflate64")
endif()

qelvar_test(NAME deflate64_hostile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deflate64_hostile_test.cpp
  LIBS main_codecs ZLIB::ZLIB)

qelvar_fuzz(NAME deflate64_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deflate64_fuzz.cpp
  LIBS main_codecs ZLIB::ZLIB
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/testdata/deflate64_fuzz)
