add_library(corvel_test_fake_native_webview STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_native_webview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_native_webview.h)
target_include_directories(corvel_test_fake_native_webview PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corvel_test_fake_native_webview PUBLIC corvel_platform_engine Qt6::Core)
