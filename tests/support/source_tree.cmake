add_library(corvel_source_tree STATIC ${CMAKE_CURRENT_LIST_DIR}/source_tree.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/source_tree.h)
target_include_directories(corvel_source_tree PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(corvel_source_tree PRIVATE
                           CORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(corvel_source_tree PUBLIC Qt6::Core)
