# Runs citymap-render on the small city with no display and no toolkit platform chosen: it must
# fall back to drawing offscreen and write its pictures, into a folder it makes itself.
file(REMOVE_RECURSE ${WORK})
set(WORK "${WORK}/not yet/there")
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${RENDER} "${WORK}" small
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "citymap-render without a display: ${rc}\n${out}\n${err}")
endif()
foreach(name city.png middle.png centre-1.5.png embankment-1.5.png)
  file(SIZE "${WORK}/${name}" size)
  if(size LESS 1000)
    message(FATAL_ERROR "${name} is ${size} bytes")
  endif()
endforeach()

# A folder that cannot be made is a clear error, not a crash.
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${RENDER} "${WORK}/city.png/x" small
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "cannot make")
  message(FATAL_ERROR "citymap-render into a folder under a file: ${rc}\n${out}\n${err}")
endif()
