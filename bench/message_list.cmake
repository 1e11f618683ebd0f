if(TARGET corvel_pages)
  # Its own main: the views need a QApplication.
  add_executable(message_list_bench ${CMAKE_CURRENT_LIST_DIR}/message_list_bench.cpp)
  target_include_directories(message_list_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(message_list_bench PRIVATE corvel_pages benchmark::benchmark)
endif()
