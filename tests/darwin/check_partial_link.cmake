# The Apple partial link's target flags (cmake/VexloApplePartialLink.cmake) as clang's driver
# turns them into the linker's command: for each iOS slice the linker must be told the platform
# and the deployment target, or the merged object claims the SDK's iOS. clang here has no ld64,
# so the command is only printed (-###); -mlinker-version asks for the current ld64's spelling,
# -platform_version, which a Mac's Xcode picks by itself.
# Usage: cmake -DCLANG=clang -DROOT=<source> -P check_partial_link.cmake
include(${ROOT}/cmake/VexloApplePartialLink.cmake)
set(failures)
# slice, deployment target, what the linker must be given. The arm64 simulator starts at iOS 14:
# the driver raises an older target to that, and says so in the simulator's own platform name.
foreach(row "device;12.0;\"-platform_version\" \"ios\" \"12.0.0\""
            "simulator;12.0;\"-platform_version\" \"ios-simulator\" \"14.0.0\""
            "device;13.4;\"-platform_version\" \"ios\" \"13.4.0\"")
  list(GET row 0 platform)
  list(GET row 1 deployment)
  list(GET row 2 expected)
  vexlo_apple_partial_link_flags(flags iOS ${platform} ${deployment} arm64)
  execute_process(COMMAND ${CLANG} "-###" -mlinker-version=711 -r -nostdlib ${flags} in.o -o out.o
                  ERROR_VARIABLE driver OUTPUT_VARIABLE driver_out RESULT_VARIABLE status)
  string(REPLACE ";" " " flags "${flags}")
  string(FIND "${driver}" "${expected}" at)
  if(NOT status EQUAL 0 OR at EQUAL -1)
    list(APPEND failures "${platform} ${deployment}: flags '${flags}' do not give the linker ${expected}:\n${driver}")
  else()
    message(STATUS "${platform} ${deployment}: ${flags} -> ${expected}")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "FAIL:\n${failures}")
endif()
