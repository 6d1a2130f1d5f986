# rfmath_windows: the time-domain options and sweep settings dialogs, kept
# apart so the math library sees no widgets.
kx_add_library(rfmath_windows
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TDR_Opts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TDR_Freq_settings.cpp
  DEPS rfmath calstate platform Qt6::Widgets)
