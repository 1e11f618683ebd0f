# The fixture writer comes with the tests; without them there is nothing to build the
# documents with.
if(TARGET corvel_zip_fixture AND TARGET corvel_documents)
  corvel_add_bench(office_text_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/office_text_bench.cpp
    LIBS corvel_documents corvel_zip_fixture)
endif()
