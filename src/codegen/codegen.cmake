target_sources(zorlin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CodeBuilders.cpp)
target_sources(zorlin_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uSqlCodeMake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainCodeCommand.cpp)
