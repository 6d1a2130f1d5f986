# Trace formatting, smoothing, the limit test and the time-domain view, in
# both builds of rfmath. They read the graph records and limit lines.
set(_kx_trace_sources
  ${CMAKE_CURRENT_LIST_DIR}/traceformat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/limittest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timedomain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tdinverse.cpp)
target_sources(rfmath PRIVATE ${_kx_trace_sources})
target_sources(rfmath_link PRIVATE ${_kx_trace_sources})
target_link_libraries(rfmath PUBLIC graphstate limitstate)
target_link_libraries(rfmath_link PUBLIC graphstate_link limitstate_link)
unset(_kx_trace_sources)
