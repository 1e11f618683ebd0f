add_library(corvel_test_tamso_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tamso_weights_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tamso_weights_writer.h)
target_include_directories(corvel_test_tamso_writer PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvel_test_tamso_writer PUBLIC corvel_tamso nlohmann_json::nlohmann_json)
