# citydata: the sample city's cards, rubricator, pages, photos and logotypes, and the program's
# resource placeholders. The card validator runs on every generation and fails the build.
add_library(citydata_model STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_validator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/city_files.cpp)
target_link_libraries(citydata_model PUBLIC citygen_model main_cards platform_text JPEG::JPEG PNG::PNG)

add_executable(citydata ${CMAKE_CURRENT_LIST_DIR}/citydata_main.cpp)
target_link_libraries(citydata PRIVATE citydata_model)

qelvar_test(NAME citydata_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/citydata_test.cpp
            LIBS citydata_model updater_pack Qt6::Gui)
