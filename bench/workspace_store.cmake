corvel_add_bench(bench_workspace_store
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/workspace_store_bench.cpp
  LIBS corvel_core)
