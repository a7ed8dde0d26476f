target_sources(zorlin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SchemaSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uGetDbStructThread.cpp)
target_sources(zorlin_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/uProgressDlg.cpp)
