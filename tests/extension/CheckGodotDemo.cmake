# cmake -DHOST=<vexlo-host> -DADDON=<built addons/vexlo> -DPROJECT=<demo/godot> -DWORK=<scratch folder>
#       [-DEMULATOR=<the cross build's emulator, its words joined by '|'>] -P CheckGodotDemo.cmake
# Runs the demo Godot project as scripts/demo.sh does (a copy with the built add-on) and fails
# unless the scenario passes and the output shows the start, the missing Init bank and the stop.
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${PROJECT}/" DESTINATION "${WORK}")
file(COPY "${ADDON}" DESTINATION "${WORK}/addons")
execute_process(COMMAND ${emulator} "${HOST}" --extension res://addons/vexlo/vexlo.gdextension --project "${WORK}"
                        "${WORK}/main.scenario"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
message("${out}")
message("${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the demo project's scenario failed (exit ${rc})")
endif()
set(expected
  "[Vexlo] Initialized Vexlo systems"
  "Cannot open file with file ID: 1355168291"
  "Vexlo monitor"
  "[Vexlo] Shut down Vexlo systems"
  "scenario passed: 7 checks")
foreach(line IN LISTS expected)
  string(FIND "${out}${err}" "${line}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "the demo project did not print: ${line}")
  endif()
endforeach()
