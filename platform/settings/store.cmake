# The per-user settings store: application settings and the registry stand-in over one file.
target_sources(${ROOM} PRIVATE tree.cpp store.cpp)
target_link_libraries(${ROOM} PUBLIC platform_text platform_sys)

qelvar_test(NAME settings_tree_test SOURCES tree_test.cpp LIBS platform_settings)
qelvar_test(NAME settings_store_test SOURCES store_test.cpp LIBS platform_settings)
qelvar_fuzz(NAME settings_tree_fuzz SOURCES tree_fuzz.cpp LIBS platform_settings
            CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus SECONDS 15)
