corvel_add_bench(tamso_encode_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamso_encode_bench.cpp
  LIBS corvel_tamso corvel_test_tamso_writer)

# Prompt processing and generation speed on the largest model the format allows, with the
# machine's bandwidth and multiply-add limits and a PyTorch baseline (the script beside it)
# measured in the same run. Its own main prints the summary.
corvel_add_bench(tamso_generate_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamso_generate_bench.cpp
  LIBS corvel_tamso corvel_test_tamso_writer)
target_compile_definitions(tamso_generate_bench PRIVATE CORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
