# bench_sync: synchronising 1,000 and 10,000 tables x 20 columns from a private MariaDB (first sync
# and re-sync), beside the mariadb and sqlite3 clients doing the same statements and rows, and beside
# the one information_schema.columns query. Build, then run
# `cmake --build <dir> --target bench_sync_run` (or the bench_sync program itself).
add_executable(bench_sync ${CMAKE_CURRENT_LIST_DIR}/sync_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchMariaDb.cpp)
target_link_libraries(bench_sync PRIVATE zorlin_core)
target_compile_definitions(bench_sync PRIVATE
  ZORLIN_CLI_PATH="$<TARGET_FILE:zorlin-cli>"
  ZORLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_sync zorlin-cli)
add_custom_target(bench_sync_run COMMAND bench_sync DEPENDS bench_sync USES_TERMINAL)
