# cmake -DHOST=<vexlo-host> -DADDON=<built addons/vexlo> -DPROJECT=<demo/godot> -DBANKS=<its written banks>
#       -DWORK=<scratch folder> [-DMAIN_SCENE=ON]
#       [-DEMULATOR=<the cross build's emulator, its words joined by '|'>]
#       [-DHOST_ARGS=<more vexlo-host options, joined by '|'>] [-DOUTPUT=<the platform output expected>]
#       [-DOVERLAY=<a folder of files put over the copy>] [-DNOTES=<the notes expected, regexes joined by '|'>]
#       [-DABSENT=<texts the output must not hold, joined by '|'>]
#       -P CheckGodotDemo.cmake
# Runs the demo Godot project as scripts/demo.sh does (a copy with the built add-on) and fails
# unless the scenario passes, the output shows the start, the banks and events at work, and the
# stop, and the device played the demo bank's tone: a 440 Hz sine of amplitude 0.5 panned to the
# centre of a stereo output, so each channel carries 0.5 x sqrt(1/2): an RMS of 0.25, -12.0 dBFS.
# With MAIN_SCENE, no scenario: the project's main scene runs for 120 frames (--quit-after) and
# its script makes the calls; the start, the stop and the tone must show, and no error.
# With OVERLAY, the project is the demo in another form (its scene or script as a real project
# writes them: another format, uid:// paths, classes the host lacks, resources in files, statements
# that are not calls): the host must run it as the demo, and tell each of NOTES once, as a note on
# stderr, and no other note.
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" host_args "${HOST_ARGS}")
if(NOT OUTPUT)
  set(OUTPUT "AVAudioEngine")
endif()
file(REMOVE_RECURSE "${WORK}")
file(COPY "${PROJECT}/" DESTINATION "${WORK}")
if(OVERLAY)
  # file(COPY) leaves out a file whose copy has the same time stamp, as the project's own file of
  # that name has in a fresh clone: the project's files go first.
  file(GLOB_RECURSE overlaid RELATIVE "${OVERLAY}" "${OVERLAY}/*")
  foreach(f ${overlaid})
    file(REMOVE "${WORK}/${f}")
  endforeach()
  file(COPY "${OVERLAY}/" DESTINATION "${WORK}")
endif()
file(COPY "${ADDON}" DESTINATION "${WORK}/addons")
file(GLOB banks "${BANKS}/*.bnk")
file(COPY ${banks} DESTINATION "${WORK}/GeneratedSoundBanks/iOS")
# The generated ID script the bank build wrote beside the banks, where the project's class list
# (.godot/global_script_class_cache.cfg) has it.
file(COPY "${BANKS}/vx_ids.gd" DESTINATION "${WORK}/vexlo")
if(MAIN_SCENE)
  set(run --quit-after 120)
else()
  set(run "${WORK}/main.scenario")
endif()
execute_process(COMMAND ${emulator} "${HOST}" --extension res://addons/vexlo/vexlo.gdextension --project "${WORK}"
                        --audio-out "${WORK}/demo.wav" ${host_args} ${run}
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
message("${out}")
message("${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the demo project's run failed (exit ${rc})")
endif()
# A device on its own clock (--audio-clock) keeps real time whatever the machine does: on one so
# loaded that the audio thread missed a pull's deadline the device played silence there, as the
# hardware would, and the engine said so ("Voice Starvation"). The silent pulls then count in the
# tone's level and frequency over its audible span; its peak is still the tone's own.
if("${host_args}" MATCHES "--audio-clock" AND "${out}${err}" MATCHES "Vexlo monitor: Voice Starvation")
  if(NOT "${out}${err}" MATCHES "audio-out: [^\n]* \\(peak 0\\.35[34]\\)")
    message(FATAL_ERROR "the device did not play the demo bank's tone at its peak of 0.354")
  endif()
  message("the audio thread starved on this loaded machine: the tone is checked by its peak only")
elseif(NOT "${out}${err}" MATCHES "audio-out: [^\n]* level -12\\.0 dBFS RMS \\(peak 0\\.35[34]\\)[^\n]* frequency 440\\.0 Hz")
  message(FATAL_ERROR "the device did not play the demo bank's 440 Hz tone at -12.0 dBFS")
endif()
if(MAIN_SCENE)
  foreach(line "[Vexlo] Initialized Vexlo systems" "engine running: true; its event Play_Hello has ID 2952797154" "state set: " "switch set: " "[Vexlo] Shut down Vexlo systems")
    string(FIND "${out}${err}" "${line}" pos)
    if(pos EQUAL -1)
      message(FATAL_ERROR "the demo's main scene did not print: ${line}")
    endif()
  endforeach()
  string(FIND "${out}${err}" "ERROR" pos)
  if(NOT pos EQUAL -1)
    message(FATAL_ERROR "the demo's main scene printed an ERROR")
  endif()
  string(REPLACE "|" ";" notes "${NOTES}")
  string(REPLACE "|" ";" absent "${ABSENT}")
  string(REPLACE "\n" ";" err_lines "${err}")
  set(told 0)
  foreach(line IN LISTS err_lines)
    if(line MATCHES "^WARNING: .* - Note: ")
      math(EXPR told "${told} + 1")
    endif()
  endforeach()
  list(LENGTH notes expected_notes)
  if(NOT told EQUAL expected_notes)
    message(FATAL_ERROR "the run told ${told} notes on stderr, not the ${expected_notes} expected")
  endif()
  foreach(note IN LISTS notes)
    set(seen 0)
    foreach(line IN LISTS err_lines)
      if(line MATCHES "^WARNING: .*${note}")
        math(EXPR seen "${seen} + 1")
      endif()
    endforeach()
    if(NOT seen EQUAL 1)
      message(FATAL_ERROR "the note '${note}' was told ${seen} times on stderr, not once")
    endif()
  endforeach()
  foreach(text IN LISTS absent)
    string(FIND "${out}${err}" "${text}" pos)
    if(NOT pos EQUAL -1)
      message(FATAL_ERROR "the run printed what it must not: ${text}")
    endif()
  endforeach()
  return()
endif()
set(expected
  "[Vexlo] Initialized Vexlo systems"
  "call Vexlo.post_event -> "
  "Failed to post Event: Not_In_Any_Bank on Game Object"
  "The Bank Callback cookie is not valid."
  "Bank 'Demo' is loaded already."
  "[Vexlo] Shut down Vexlo systems"
  "Vexlo monitor: Audio thread suspended. Audio output will be silent."
  "scenario passed: 21 checks"
  "audio-output: ${OUTPUT}\n")
foreach(line "Cannot open file" "Bank Load Failed")
  string(FIND "${out}${err}" "${line}" pos)
  if(NOT pos EQUAL -1)
    message(FATAL_ERROR "the demo project printed: ${line}")
  endif()
endforeach()
# Every ERROR line is one of the failures the scenario shows on purpose, each announced before it.
set(intended
  "ERROR: \\[VX_IDNotFound\\]: post_event in src/vexlo_script_api.cpp:[0-9]+\\. Failed to post Event: Not_In_Any_Bank on Game Object: [0-9]+\\. Event ID not found Name: Not_In_Any_Bank \\(ID 3919324918\\) GO: [0-9]+\\. Failed posting event: Not_In_Any_Bank Name: Not_In_Any_Bank \\(ID 3919324918\\) GO: [0-9]+\\.$"
  "ERROR: \\[VX_BankAlreadyLoaded\\]: load_bank_async in src/vexlo_callbacks.cpp:[0-9]+\\. Bank 'Demo' is loaded already\\.$"
  "ERROR: \\[VX_Fail\\]: bank_callback in src/vexlo_callbacks.cpp:[0-9]+\\. The Bank Callback cookie is not valid\\.$")
string(REPLACE "\n" ";" lines "${out}\n${err}")
foreach(line IN LISTS lines)
  if(line MATCHES "^ERROR: ")
    set(known FALSE)
    foreach(pattern IN LISTS intended)
      if(line MATCHES "${pattern}")
        set(known TRUE)
      endif()
    endforeach()
    if(NOT known)
      message(FATAL_ERROR "the demo project printed an ERROR it does not announce: ${line}")
    endif()
  endif()
endforeach()
foreach(line "-- An intended failure" "-- A second intended failure")
  string(FIND "${out}" "${line}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "the demo project did not announce its intended failures: ${line}")
  endif()
endforeach()
foreach(line IN LISTS expected)
  string(FIND "${out}${err}" "${line}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "the demo project did not print: ${line}")
  endif()
endforeach()
