target_sources(zorlin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uTestDBThread.cpp)
target_sources(zorlin_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/uDBConnectDlg.cpp)
