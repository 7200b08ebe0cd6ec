# Reference allocators of span_alloc_bench are loaded at run time with dlopen, so that they never
# replace malloc for the whole process; the bench needs only the dynamic loader.
if(TARGET span_alloc_bench)
  target_link_libraries(span_alloc_bench PRIVATE ${CMAKE_DL_LIBS})
endif()
# bench_jobs compares the job manager against TBB's task_group, its workers lent by a test-side
# lender or by the sample worker pool.
if(TARGET bench_jobs)
  find_package(TBB REQUIRED)
  target_link_libraries(bench_jobs PRIVATE TBB::tbb vexlo_samples)
endif()
# bench_stream reads real files through the sample POSIX hook.
if(TARGET bench_stream)
  target_link_libraries(bench_stream PRIVATE vexlo_samples)
endif()
# bench_bank loads banks written by the bank writer, from memory and through the sample POSIX hook.
if(TARGET bench_bank)
  target_link_libraries(bench_bank PRIVATE vexlo_samples vxbank_lib)
endif()
# bench_dsp compares the resampler kernels against libsamplerate (SRC_LINEAR) and speexdsp.
if(TARGET bench_dsp)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
  pkg_check_modules(VEXLO_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
  target_link_libraries(bench_dsp PRIVATE PkgConfig::VEXLO_SAMPLERATE PkgConfig::VEXLO_SPEEXDSP)
endif()
# bench_media builds its media with the bank and media writer.
if(TARGET bench_media)
  target_link_libraries(bench_media PRIVATE vxbank_lib)
endif()
# bench_script_calls calls the extension's bound methods through the host's binding layer.
if(TARGET bench_script_calls)
  target_link_libraries(bench_script_calls PRIVATE vexlo_extension_core vexlo_host vxbank_lib)
endif()
# bench_scene_nodes runs the extension's event nodes in the host's tree, against OpenAL Soft in
# loopback setting its sources' positions and directions.
if(TARGET bench_scene_nodes)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_OPENAL REQUIRED IMPORTED_TARGET openal)
  target_link_libraries(bench_scene_nodes PRIVATE vexlo_extension_core vexlo_host PkgConfig::VEXLO_OPENAL)
endif()
# bench_meter compares the meter kernels against libebur128 (true peak and loudness).
if(TARGET bench_meter)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_EBUR128 REQUIRED IMPORTED_TARGET libebur128)
  target_link_libraries(bench_meter PRIVATE PkgConfig::VEXLO_EBUR128)
endif()
# bench_voice builds its media with the bank and media writer.
if(TARGET bench_voice)
  target_link_libraries(bench_voice PRIVATE vxbank_lib)
endif()
# bench_mixing (the lower engine's frame), bench_play (one play through the upper renderer,
# against starting and stopping a buffered source) and bench_attenuation (emitters moving in 3D
# with distance, cone and occlusion) and bench_blend (one game-parameter change crossfading many
# blend containers, against setting each source's gain) and bench_continuous (continuous random
# containers cross-fading their items, against re-queueing buffers) compare with OpenAL Soft in
# loopback.
foreach(vexlo_openal_bench bench_mixing bench_play bench_attenuation bench_blend bench_continuous)
  if(TARGET ${vexlo_openal_bench})
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VEXLO_OPENAL REQUIRED IMPORTED_TARGET openal)
    target_link_libraries(${vexlo_openal_bench} PRIVATE PkgConfig::VEXLO_OPENAL)
  endif()
endforeach()
# bench_play's bank and bench_mixing's media come from the writer.
foreach(vexlo_writer_bench bench_play bench_mixing bench_attenuation bench_blend bench_continuous)
  if(TARGET ${vexlo_writer_bench})
    target_link_libraries(${vexlo_writer_bench} PRIVATE vxbank_lib)
  endif()
endforeach()
# bench_posting writes its bank with the bank writer; its reference is moodycamel's queue (headers only).
if(TARGET bench_posting)
  target_link_libraries(bench_posting PRIVATE vxbank_lib)
endif()
# bench_opus compares the vxm Opus codec against opusfile's op_read_float on media the writer encodes.
if(TARGET bench_opus)
  target_link_libraries(bench_opus PRIVATE vxbank_lib)
  target_include_directories(bench_opus PRIVATE ${VEXLO_OPUS_INCLUDE_DIRS})
endif()
# bench_mixing's Opus rows: the reference reads the writer's Ogg Opus stream with opusfile; its
# Vorbis rows: the writer's Ogg Vorbis stream with libvorbis's file reader.
if(TARGET bench_mixing)
  target_include_directories(bench_mixing PRIVATE ${VEXLO_OPUS_INCLUDE_DIRS})
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_MIXING_VORBIS REQUIRED IMPORTED_TARGET vorbisfile)
  target_link_libraries(bench_mixing PRIVATE PkgConfig::VEXLO_MIXING_VORBIS)
endif()
# bench_adpcm compares the ADPCM decoders against libsndfile's IMA ADPCM WAVE reader; its media
# come from the writer.
if(TARGET bench_adpcm)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  target_link_libraries(bench_adpcm PRIVATE PkgConfig::VEXLO_SNDFILE vxbank_lib)
endif()
# bench_vorbis writes its media with the media writer and compares against libvorbis's file
# reader and stb_vorbis.
if(TARGET bench_vorbis)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_BENCH_VORBIS REQUIRED IMPORTED_TARGET vorbisfile stb)
  target_link_libraries(bench_vorbis PRIVATE vxbank_lib PkgConfig::VEXLO_BENCH_VORBIS)
endif()
# bench_remoteio compares the RemoteIO sink's ring against JACK's lock-free ring buffer.
if(TARGET bench_remoteio)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_JACK REQUIRED IMPORTED_TARGET jack)
  target_link_libraries(bench_remoteio PRIVATE PkgConfig::VEXLO_JACK)
endif()
# Benches that load their reference at run time with dlopen, leaving the program alone: the
# stomp allocator's Electric Fence, the built-in effects' LADSPA plug-ins (ladspa-sdk's header,
# swh and tap plug-ins, through bench/support/BenchLadspa.h).
foreach(_dlbench bench_stomp bench_builtin_fx bench_builtin_fx_mod)
  if(TARGET ${_dlbench})
    target_link_libraries(${_dlbench} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endforeach()
# bench_reverbs runs swh's gverb (LADSPA, with dlopen through bench/support/BenchLadspa.h) and
# STK's FreeVerb.
if(TARGET bench_reverbs)
  find_library(VEXLO_STK_LIB stk REQUIRED)
  target_link_libraries(bench_reverbs PRIVATE ${CMAKE_DL_LIBS} ${VEXLO_STK_LIB})
endif()
# bench_spectral_fx compares the FFT with FFTW and kissfft, the harmonizer and the time stretch
# with Rubber Band, the pitch shifter with SoundTouch and swh's am_pitchshift (LADSPA, dlopen).
if(TARGET bench_spectral_fx)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXLO_SPECTRAL_REFS REQUIRED IMPORTED_TARGET fftw3f kissfft-float rubberband soundtouch)
  target_link_libraries(bench_spectral_fx PRIVATE PkgConfig::VEXLO_SPECTRAL_REFS ${CMAKE_DL_LIBS})
endif()
# bench_modulators compares the modulator engine against STK's SineWave and ADSR ticked per sample.
if(TARGET bench_modulators)
  find_library(VEXLO_STK_LIB stk REQUIRED)
  target_link_libraries(bench_modulators PRIVATE ${VEXLO_STK_LIB})
endif()
# bench_dynamics loads swh's LADSPA compressor and limiter with dlopen (bench/support/BenchLadspa.h).
if(TARGET bench_dynamics)
  target_link_libraries(bench_dynamics PRIVATE ${CMAKE_DL_LIBS})
endif()
# bench_sources compares the Quorvel synthesizer's voice against STK's oscillators and filters.
if(TARGET bench_sources)
  find_library(VEXLO_STK_LIB stk REQUIRED)
  target_link_libraries(bench_sources PRIVATE ${VEXLO_STK_LIB})
endif()
# bench_geometry compares occlusion rays against Embree 3's rtcOccluded1 on the same world triangles.
if(TARGET bench_geometry)
  find_package(embree 3 REQUIRED)
  target_link_libraries(bench_geometry PRIVATE embree)
endif()
# bench_music compares the music renderer's frame against FluidSynth's sequencer; without
# FluidSynth the bench is built with its reference left out.
# A reference found through pkg-config that a bench can leave out: when the module is there the
# bench links it and is built with in_define set to 1.
function(vexlo_bench_optional_pkg in_target in_prefix in_module in_define)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(${in_prefix} QUIET IMPORTED_TARGET ${in_module})
  endif()
  if(${in_prefix}_FOUND)
    target_link_libraries(${in_target} PRIVATE PkgConfig::${in_prefix})
    target_compile_definitions(${in_target} PRIVATE ${in_define}=1)
  endif()
endfunction()
if(TARGET bench_music)
  target_link_libraries(bench_music PRIVATE vxbank_lib)
  vexlo_bench_optional_pkg(bench_music VEXLO_FLUIDSYNTH fluidsynth VEXLO_BENCH_FLUIDSYNTH)
endif()
# bench_set_geometry runs the extension's mesh build against meshoptimizer's vertex remap; without
# meshoptimizer it prints the build's own time only.
if(TARGET bench_set_geometry)
  target_link_libraries(bench_set_geometry PRIVATE vexlo_extension_core)
  find_package(meshoptimizer QUIET)
  if(meshoptimizer_FOUND)
    target_link_libraries(bench_set_geometry PRIVATE meshoptimizer::meshoptimizer)
    target_compile_definitions(bench_set_geometry PRIVATE VEXLO_BENCH_HAVE_MESHOPTIMIZER=1)
  endif()
endif()
# bench_sa_tasks compares one run of the spatial-audio task queue against TBB's task_group; without
# TBB the bench is not built.
if(TARGET bench_sa_tasks)
  find_package(TBB QUIET)
  if(TBB_FOUND)
    target_link_libraries(bench_sa_tasks PRIVATE TBB::tbb)
  else()
    set_target_properties(bench_sa_tasks PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endif()
# bench_midi writes its clip with the MIDI writer and compares against libsmf's event walk; without
# libsmf the bench is built with its reference left out.
if(TARGET bench_midi)
  target_link_libraries(bench_midi PRIVATE vxbank_lib)
  vexlo_bench_optional_pkg(bench_midi VEXLO_SMF smf VEXLO_BENCH_LIBSMF)
endif()
