if(TARGET corvel_core)
  corvel_add_bench(language_pack_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_pack_bench.cpp
    LIBS corvel_core)
  target_compile_definitions(language_pack_bench PRIVATE
                             CORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
