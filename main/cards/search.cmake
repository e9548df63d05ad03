# The card search without the window: modes, words, scores, keys, the cap and the list arrays.
target_sources(${ROOM} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/search.cpp)

qelvar_test(NAME card_search_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_test.cpp LIBS ${ROOM})

# The sample city's pages, load log and search results against digests held in testdata/.
qelvar_test(NAME city_digest_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/city_digest_test.cpp LIBS ${ROOM})
if(TARGET city_digest_test)
  target_compile_definitions(city_digest_test PRIVATE
    QELVAR_DIGEST_FILE="${CMAKE_CURRENT_LIST_DIR}/testdata/city_digests.txt")
  # The sample city's folders are named once tools/ has been read.
  function(qelvar_city_digest_folder)
    target_compile_definitions(city_digest_test PRIVATE QELVAR_CITY_FOLDER="${QELVAR_CITY_ROOT}/city/qelvarru")
    add_dependencies(city_digest_test city_folders)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qelvar_city_digest_folder)
endif()
