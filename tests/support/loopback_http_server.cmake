add_library(corvel_loopback_http_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/loopback_http_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopback_http_server.h)
target_include_directories(corvel_loopback_http_server PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvel_loopback_http_server PUBLIC Qt6::Core Qt6::Network)
