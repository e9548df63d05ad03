# The archive stream cipher and the values both programs must agree on.
target_sources(${ROOM} PRIVATE ultra.cpp fixed_values.cpp)
target_link_libraries(${ROOM} PUBLIC platform_settings)

qelvar_test(NAME ultra_test SOURCES ultra_test.cpp LIBS main_codecs)
if(NOT QELVAR_FUZZ)
  # The independent transcription must keep reproducing the vectors the C++ tests hold.
  add_test(NAME ultra_reference_transcription
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/testdata/ultra_reference.py --check)
  set_tests_properties(ultra_reference_transcription PROPERTIES LABELS unit)
endif()
