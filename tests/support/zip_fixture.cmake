add_library(corvel_zip_fixture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/zip_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/zip_fixture.h)
target_include_directories(corvel_zip_fixture PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvel_zip_fixture PUBLIC Qt6::Core PkgConfig::LIBZIP)
