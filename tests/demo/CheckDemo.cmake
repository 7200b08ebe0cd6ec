# cmake -DDEMO=<path of vexlo-demo> -P CheckDemo.cmake: runs the demo, fails unless it exits 0 and
# its output holds every expected line. The ticks and offsets follow from the default frame of
# 512 samples: 768 samples is one frame and a half, 1536 three frames.
# EMULATOR: the cross build's emulator command, its words joined by '|', or empty.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${DEMO} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
message("${out}")
if(err)
  message("stderr:\n${err}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vexlo-demo exited with ${rc}")
endif()
set(expected
  "started with the default hooks (span allocator)"
  "wrote hello.dat through a standard stream: 40000 bytes"
  "read hello.dat through an automatic stream: 40000 bytes in 3 buffers (16384 + 16384 + 7232), content matches"
  "monitor: [error] code 1: File missing.dat not found in path(s): "
  "refused with VX_FileNotFound"
  "started: 512 samples per frame at 48000 Hz"
  "posted \"Play_Intro\" by ID on game object 100: playing ID 1"
  "posted \"Play_Intro\" by name on game object 200: playing ID 2"
  "tick   1  offset    0  action 11 \"intro: at once\" on game object 100 (playing ID 1)"
  "tick   1  offset    0  action 11 \"intro: at once\" on game object 200 (playing ID 2)"
  "tick   2  offset  256  action 12 \"intro: after 1.5 frames\" on game object 100 (playing ID 1)"
  "tick   4  offset    0  action 13 plays event \"Play_Outro\" on game object 200 (playing ID 2)"
  "tick   4  offset  100  action 21 \"outro: after 100 samples\" on game object 200 (playing ID 2)"
  "actions run: 8"
  "BeginRender callback called 6 times"
  "have ended (nothing holds them any more)"
  "monitor: [error] code 45: Event ID not found"
  "monitor: [error] code 111: Failed posting event: Play_Missing"
  "the post returned playing ID 0"
  "source plug-in (company 64, ID 7): registered before no, after yes"
  "captured 0.1 s of a 440 Hz tone into tone.wav: 9668 bytes, a RIFF/WAVE header at 48000 Hz and every sample as passed"
  "sound engine terminated"
  "memory manager terminated: every byte given back"
  "demo: every step worked")
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "vexlo-demo did not print: ${line}")
  endif()
endforeach()
