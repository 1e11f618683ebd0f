corvel_add_bench(tamso_encode_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamso_encode_bench.cpp
  LIBS corvel_tamso corvel_test_tamso_writer)

# Prompt processing and generation speed on the largest model the format allows, with the
# memory-bandwidth roofline measured in the same run. Its own main prints the summary.
corvel_add_bench(tamso_generate_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamso_generate_bench.cpp
  LIBS corvel_tamso corvel_test_tamso_writer)
