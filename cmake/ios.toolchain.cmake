# Build for iOS with Xcode's clang on a Mac: the static libvexlo.a (target vexlo_static) of one
# slice of the .xcframeworks that scripts/ios-bundle.sh assembles. VEXLO_IOS_PLATFORM picks the
# slice: "device" (iphoneos, arm64) or "simulator" (iphonesimulator, arm64). CMakePresets.json
# names the four builds (device and simulator, debug and release):
#   cmake --preset ios-device-release && cmake --build --preset ios-device-release
# libopus, opusfile and libogg are built from source for the slice (cmake/VexloCodecLibraries.cmake,
# third_party/) and carried inside libvexlo.a: nothing is asked of pkg-config.
# Not usable on Linux: the SDKs come with Xcode.
set(CMAKE_SYSTEM_NAME iOS)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_OSX_ARCHITECTURES arm64 CACHE STRING "iOS architectures")
# The oldest iOS the library runs on; the game's own deployment target may only be later.
set(CMAKE_OSX_DEPLOYMENT_TARGET 12.0 CACHE STRING "Minimum iOS version")

set(VEXLO_IOS_PLATFORM device CACHE STRING "iOS slice: device or simulator")
set_property(CACHE VEXLO_IOS_PLATFORM PROPERTY STRINGS device simulator)
if(VEXLO_IOS_PLATFORM STREQUAL "device")
  set(CMAKE_OSX_SYSROOT iphoneos)
elseif(VEXLO_IOS_PLATFORM STREQUAL "simulator")
  set(CMAKE_OSX_SYSROOT iphonesimulator)
else()
  message(FATAL_ERROR "VEXLO_IOS_PLATFORM must be 'device' or 'simulator'")
endif()

# Try-compiles link no executable: an iOS executable needs signing, a static library does not.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Libraries and headers from the SDK only; programs from the Mac.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
