if(TARGET corvel_ui)
  # Its own main: the views need a QApplication.
  add_executable(assistant_text_bench ${CMAKE_CURRENT_LIST_DIR}/assistant_text_bench.cpp)
  target_include_directories(assistant_text_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(assistant_text_bench PRIVATE corvel_ui benchmark::benchmark)
endif()
