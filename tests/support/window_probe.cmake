# A library the program tests load into the built program (LD_PRELOAD) to use its window as a
# person would, by a script given in the environment. It sees only Qt's widgets.
add_library(corvel_window_probe SHARED
  ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_probe.cpp)
target_include_directories(corvel_window_probe PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(corvel_window_probe PRIVATE Qt6::Widgets Qt6::Test)
