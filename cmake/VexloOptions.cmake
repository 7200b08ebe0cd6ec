# Compiler flags shared by every target of the project, and the helpers that folders call.

add_compile_options(-Wall -Wextra)
# Floating-point results are the same on every target: arm64 compilers fuse a multiply and an add
# into one rounding by default, the x86-64 baseline has no fused instruction. Kernels that want a
# fused multiply-add say so with their intrinsics.
add_compile_options(-ffp-contract=off)
# thread_local variables must work inside a dlopen()ed shared library: keep the general TLS model.
add_compile_options(-ftls-model=global-dynamic)
find_package(Threads REQUIRED)
# Static data of inline functions and templates is an ordinary weak symbol, not GCC's "unique"
# kind: the static libvexlo.a makes every symbol but its entry local, and a unique symbol can be
# neither localised nor kept apart from another extension's of the same name in a static link.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()

# After the build type's own -g on the command line, so this level is the one that counts.
if(VEXLO_LINE_DEBUG_INFO)
  add_compile_options(-g1)
endif()

if(VEXLO_ASSERTS)
  add_compile_definitions(VX_ENABLE_ASSERTS=1)
endif()

if(VEXLO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VX_SANITIZE_ADDRESS=1)
elseif(VEXLO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(VX_SANITIZE_THREAD=1)
elseif(NOT VEXLO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VEXLO_SANITIZE must be '', 'address' or 'thread'")
endif()

if(VEXLO_ESTIMATE_WORST_CASE)
  add_compile_definitions(VX_ESTIMATE_WORST_CASE=1)
endif()

# Adds every source of the calling folder to the engine library.
function(vexlo_engine_sources)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  target_sources(vexlo_engine PRIVATE ${_src})
endfunction()

# Opus: libopus, opusfile and libogg, called by the Opus glue (engine/codecs/opus), the media
# writer (tools/vxbank) and the tests' reference decodes; from the distribution, or built from
# source (VEXLO_DEPS_FROM_SOURCE, the iOS build). Their headers are given to those sources only.
include(${CMAKE_CURRENT_LIST_DIR}/VexloCodecLibraries.cmake)
