# The target flags of the Apple partial link (ld -r through the compiler driver) that makes the
# one object of the static libvexlo.a (extension/CMakeLists.txt).
#
# The merged object's build-version record (its platform and minimum OS) is written by the linker
# from what the driver passes it (-platform_version). Given only -arch and -isysroot, the driver
# takes the minimum from the SDK, so the archive would claim the SDK's iOS rather than the
# deployment target the objects were compiled for, and the game's link would warn about (or, for
# a game whose own target is older, refuse) an object built for a newer iOS. The explicit target
# triple carries the deployment target and, for the simulator slice, the simulator environment.
#
# vexlo_apple_partial_link_flags(OUT SYSTEM_NAME PLATFORM DEPLOYMENT_TARGET ARCH...)
#   SYSTEM_NAME: CMAKE_SYSTEM_NAME (iOS; anything else gets -arch flags only, as a Mac building
#   for itself does); PLATFORM: VEXLO_IOS_PLATFORM (device or simulator).
function(vexlo_apple_partial_link_flags out system platform deployment)
  set(archs ${ARGN})
  set(flags)
  if(system STREQUAL "iOS")
    if(NOT deployment)
      message(FATAL_ERROR "the iOS partial link needs a deployment target (CMAKE_OSX_DEPLOYMENT_TARGET)")
    endif()
    list(GET archs 0 first)
    set(triple ${first}-apple-ios${deployment})
    if(platform STREQUAL "simulator")
      string(APPEND triple -simulator)
    endif()
    # The triple's architecture is the first; -arch names every one (one slice per architecture).
    list(APPEND flags -target ${triple})
  endif()
  foreach(a ${archs})
    list(APPEND flags -arch ${a})
  endforeach()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
