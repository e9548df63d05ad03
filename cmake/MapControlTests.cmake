# A test or bench that starts the real program registers the map control in its own settings store
# (control/testing/register_map_control.h); this gives it the paths and builds what it registers.
function(qelvar_uses_map_control target)
  target_compile_definitions(${target} PRIVATE QELVAR_COMREG_PROGRAM="$<TARGET_FILE:comreg>"
    QELVAR_VTX_LIBRARY="$<TARGET_FILE:VTX>" QELVAR_VTXAX_LIBRARY="$<TARGET_FILE:VTXAX>")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(${target} comreg VTX VTXAX)
endfunction()
