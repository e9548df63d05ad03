# Incremental XML reader: attributes, tree nodes and the event engine.
target_sources(${ROOM} PRIVATE xml_attributes.cpp xml_element.cpp xml_engine.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text)

qelvar_test(NAME xml_test SOURCES xml_test.cpp LIBS main_codecs)

# expat is only the reference the reader is checked against; the reader itself does not use it.
find_package(EXPAT REQUIRED)
qelvar_test(NAME xml_expat_test SOURCES xml_expat_test.cpp LIBS main_codecs EXPAT::EXPAT)

qelvar_fuzz(NAME xml_fuzz SOURCES xml_fuzz.cpp LIBS main_codecs CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/xml)
