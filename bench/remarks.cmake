# bench_remarks: suggestions and the remark spreadsheet's import on 1,000 tables of 20 columns,
# beside the sqlite3 client doing comparable work.
add_executable(bench_remarks ${CMAKE_CURRENT_LIST_DIR}/remarks_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp)
target_link_libraries(bench_remarks PRIVATE zorlin_core)
