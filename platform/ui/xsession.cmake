# A real X server for tests that must drive the program's windows as a person does (testing/xsession.h):
# a library of its own, so that only such tests link X11 and XTEST.
find_package(X11 REQUIRED COMPONENTS Xtst)
add_library(platform_xsession STATIC testing/xsession.cpp)
target_include_directories(platform_xsession PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_xsession PUBLIC Qt6::Gui PRIVATE X11::X11 X11::Xtst)

if(NOT QELVAR_FUZZ)
  add_executable(xsession_probe testing/xsession_probe.cpp)
  target_link_libraries(xsession_probe PRIVATE Qt6::Widgets)
endif()
qelvar_test(NAME xsession_test SOURCES testing/xsession_test.cpp LIBS platform_xsession LABEL e2e TIMEOUT 180)
if(TARGET xsession_test)
  target_compile_definitions(xsession_test PRIVATE QELVAR_XSESSION_PROBE="$<TARGET_FILE:xsession_probe>")
  add_dependencies(xsession_test xsession_probe)
endif()
