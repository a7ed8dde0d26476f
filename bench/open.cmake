# bench_open: opening a comment file of 10,000 tables and 200,000 columns in the main window, and
# one table click, each beside the same statements through the sqlite3 client.
add_executable(bench_open ${CMAKE_CURRENT_LIST_DIR}/open_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp)
target_link_libraries(bench_open PRIVATE zorlin_ui)
