target_sources(zorlin_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FieldGrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uPropertySetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CreateCommentFile.cpp)
# The window's rules that need no widget live in core, where zorlin-cli uses them too.
target_sources(zorlin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainRules.cpp)
