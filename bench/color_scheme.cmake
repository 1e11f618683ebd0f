corvel_add_bench(color_scheme_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/color_scheme_bench.cpp
                 LIBS corvel_platform_color)
