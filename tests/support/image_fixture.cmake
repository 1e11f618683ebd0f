find_package(ZLIB REQUIRED)
add_library(corvel_image_fixture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/image_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/image_fixture.h)
target_include_directories(corvel_image_fixture PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvel_image_fixture PUBLIC Qt6::Core Qt6::Gui ZLIB::ZLIB)
