# The user request form: a visitor's correction request to the program's web site.
target_sources(${ROOM} PRIVATE torvel_requests.cpp torvel_requests_window.cpp)
set_source_files_properties(torvel_requests_window.cpp PROPERTIES
  COMPILE_DEFINITIONS QELVAR_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

qelvar_test(NAME request_form_test SOURCES torvel_requests_window_test.cpp $<TARGET_OBJECTS:main_resources>
  LIBS main_informers testsite LABEL gui)
