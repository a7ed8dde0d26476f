target_sources(zorlin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppInfo.cpp)
target_sources(zorlin_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MsgBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileDlg.cpp)
target_sources(zorlin_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainShellCommands.cpp)
