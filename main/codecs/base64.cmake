# The Base64 variant of packed texts.
target_sources(${ROOM} PRIVATE base64.cpp)

qelvar_test(NAME base64_test SOURCES base64_test.cpp LIBS main_codecs)
if(TARGET base64_test)
  target_compile_definitions(base64_test PRIVATE CODECS_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
endif()
