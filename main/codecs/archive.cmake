# Sealing and opening card and rubricator archive files.
target_sources(${ROOM} PRIVATE archive.cpp)

# The test's own settings file does not exist, so the archive passwords take their defaults.
qelvar_test(NAME sealed_archive_test SOURCES archive_test.cpp LIBS main_codecs platform_settings
            ENV QELVAR_SETTINGS_FILE=${CMAKE_CURRENT_BINARY_DIR}/sealed_archive_test_no_settings.ini)
