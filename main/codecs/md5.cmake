# MD5 digests and their hex forms.
target_sources(${ROOM} PRIVATE md5.cpp)

find_package(OpenSSL REQUIRED COMPONENTS Crypto)
qelvar_test(NAME md5_test SOURCES md5_test.cpp LIBS main_codecs platform_text OpenSSL::Crypto)
if(TARGET md5_test)
  target_compile_definitions(md5_test PRIVATE CODECS_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
endif()
