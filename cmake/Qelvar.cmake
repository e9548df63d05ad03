# Helpers shared by every folder of the build.

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order,
# so that a new room of the code joins the build without touching its parent.
function(qelvar_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

set(QELVAR_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)

# qelvar_test(NAME name SOURCES ... [LIBS ...] [LABEL unit|gui|e2e] [ENV K=V ...] [TIMEOUT s])
# A GoogleTest binary; each test case becomes one ctest test carrying the label.
# GUI tests run headless (offscreen platform). The fuzz build registers no ordinary tests.
function(qelvar_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(QELVAR_FUZZ)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(env QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=${QELVAR_LSAN_SUPPRESSIONS}
          QELVAR_SOURCE_DIR=${PROJECT_SOURCE_DIR} QELVAR_BINARY_DIR=${PROJECT_BINARY_DIR} ${T_ENV})
  # gtest_discover_tests splits a list given as the ENVIRONMENT property into separate properties
  # (CMake 3.25), so the environment comes from a launcher: `cmake -E env K=V … test`.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()

# qelvar_bench(NAME name SOURCES ... [LIBS ...])
# A Google Benchmark binary. ctest runs it once on tiny inputs (QELVAR_BENCH_TINY=1, label bench);
# the numbers are read by people, never gated on.
function(qelvar_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(QELVAR_FUZZ)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  add_test(NAME ${B_NAME} COMMAND ${B_NAME} --benchmark_min_time=0.001)
  set_tests_properties(${B_NAME} PROPERTIES LABELS bench TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QELVAR_BENCH_TINY=1;LSAN_OPTIONS=suppressions=${QELVAR_LSAN_SUPPRESSIONS};QELVAR_SOURCE_DIR=${PROJECT_SOURCE_DIR};QELVAR_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# qelvar_fuzz(NAME name SOURCES ... [LIBS ...] [CORPUS dir] [SECONDS n])
# A libFuzzer target, built only by the fuzz preset; ctest runs it briefly over its seed corpus.
if(QELVAR_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(qelvar_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QELVAR_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${F_NAME})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
  file(MAKE_DIRECTORY ${work})
  set(args -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${work})
  if(F_CORPUS)
    list(APPEND args ${F_CORPUS})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${args})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# qelvar_room(<target> [SHARED|STATIC])
# A folder's library assembled from the *.cmake parts beside its CMakeLists.txt, in name order.
# Each part adds its own sources (target_sources(${ROOM} PRIVATE ...)), links and tests, so that
# several pieces of work can grow one folder without touching a shared list. A folder with no part
# yet defines no target.
function(qelvar_room target)
  set(type STATIC)
  if(ARGC GREATER 1)
    set(type ${ARGV1})
  endif()
  file(GLOB parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT parts)
  if(NOT parts)
    return()
  endif()
  add_library(${target} ${type})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  set(ROOM ${target})
  foreach(part IN LISTS parts)
    include(${part})
  endforeach()
endfunction()
