corvel_add_bench(channel_codec_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_codec_bench.cpp
                 LIBS corvel_platform_engine)
