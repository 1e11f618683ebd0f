# A scripted HTTP/1.1 server on 127.0.0.1 whose replies a function chooses per request.
add_library(corvel_scripted_http_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/scripted_http_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_http_server.h)
target_include_directories(corvel_scripted_http_server PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvel_scripted_http_server PUBLIC Qt6::Core Qt6::Network)
set_target_properties(corvel_scripted_http_server PROPERTIES AUTOMOC ON)
