# Component object model: interfaces, counts, texts, variants, arrays, error information, events.
target_sources(${ROOM} PRIVATE
  com.cpp guid.cpp bstr.cpp variant.cpp safearray.cpp errorinfo.cpp dispatch.cpp enumvariant.cpp
  connection.cpp)
target_link_libraries(${ROOM} PRIVATE platform_text)
target_link_libraries(${ROOM} PUBLIC ${CMAKE_DL_LIBS})

qelvar_test(NAME com_core_test SOURCES guid_test.cpp comobject_test.cpp LIBS platform_com Threads::Threads)
qelvar_test(NAME com_values_test SOURCES bstr_test.cpp variant_test.cpp safearray_test.cpp LIBS platform_com platform_text)
qelvar_test(NAME com_services_test SOURCES errorinfo_test.cpp enumvariant_test.cpp connection_test.cpp
  LIBS platform_com Threads::Threads)
