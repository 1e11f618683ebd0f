# The text rules run on every chat message before the model sees it.
if(TARGET corvel_assistant)
  corvel_add_bench(query_rules_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/query_rules_bench.cpp
    LIBS corvel_assistant)
endif()
