corvel_add_bench(tamso_encode_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamso_encode_bench.cpp
  LIBS corvel_tamso corvel_test_tamso_writer)
