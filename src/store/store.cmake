target_sources(zorlin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommentFileDb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FieldQuery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommentFileOps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uDM.cpp)
