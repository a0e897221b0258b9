# The MS-DOS programs that users get: the tool and the demonstration
# runtime in 8086 assembly (src/dos86/, runtime/), which NASM assembles
# straight into MZ programs, each with its listing beside it, where a test
# checks every instruction. Without nasm there are none, and the stand-in
# runtime image is the default data file. A guarded assembly of both
# (-DGUARD: canaries after every buffer, checked before every exit) is
# built for the tests alone, into dosguard/, when they are.
if(QEB_DOS)
  set(dos_dir ${CMAKE_BINARY_DIR}/dos)
  set(dosguard_dir ${CMAKE_BINARY_DIR}/dosguard)
  set(dos_src ${CMAKE_SOURCE_DIR}/src/dos86)
  set(nasm_flags -f bin -w+error -I${gen_dir}/ -I${dos_src}/)
  # dos_asm(DIR OUTPUT LISTING SOURCE FLAGS...): assembles SOURCE into DIR,
  # with a depfile of the files it includes (made by a run of its own:
  # nasm's -MD while assembling names the source alone).
  function(dos_asm dir out lst src)
    add_custom_command(OUTPUT ${dir}/${out} ${dir}/${lst}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${QEB_NASM} ${nasm_flags} ${ARGN} -M -MF ${dir}/${out}.d
        -MT ${dir}/${out} ${CMAKE_SOURCE_DIR}/${src}
      COMMAND ${QEB_NASM} ${nasm_flags} ${ARGN} -l ${dir}/${lst} -o ${dir}/${out}
        ${CMAKE_SOURCE_DIR}/${src}
      DEPENDS ${CMAKE_SOURCE_DIR}/${src} ${gen_dir}/facts.inc
      DEPFILE ${dir}/${out}.d
      COMMENT "DOS: assembling ${dir}/${out}")
  endfunction()
  # dos_programs(DIR FLAGS...): the tool and the runtime, into DIR.
  function(dos_programs dir)
    dos_asm(${dir} QEB2EXE.EXE QEB2EXE.LST src/dos86/qeb2exe.asm ${ARGN})
    dos_asm(${dir} QEBBASE.DAT QEBBASE.LST runtime/runtime.asm ${ARGN})
  endfunction()
  dos_programs(${dos_dir})
  set(dos_outputs ${dos_dir}/QEB2EXE.EXE ${dos_dir}/QEBBASE.DAT)
  if(QEB_TESTS)
    dos_programs(${dosguard_dir} -DGUARD)
    add_custom_target(dosguard ALL DEPENDS ${dosguard_dir}/QEB2EXE.EXE
      ${dosguard_dir}/QEBBASE.DAT)
  endif()
  set(default_data ${dos_dir}/QEBBASE.DAT)
else()
  # Without them, the stand-in runtime image is the default data file.
  set(default_data ${CMAKE_SOURCE_DIR}/examples/qebbase.dat)
endif()

# The reference for the 8086 programs, built and tested, never shipped:
# the same C++ core over the INT 21h layer (src/dos/), compiled
# freestanding by this g++ in 16-bit mode (which needs an 80386) and
# linked into MZ executables, with the C++ runtime beside it.
if(QEB_DOSREF)
  set(dosref_flags -m16 -march=i386 -Os -ffreestanding -nostdlib
    -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector
    -fno-threadsafe-statics -fno-use-cxa-atexit -ffunction-sections
    -fdata-sections -mpreferred-stack-boundary=2)
  set(dosref_dir ${CMAKE_BINARY_DIR}/dosref)
  set(dosref_script ${CMAKE_SOURCE_DIR}/src/dos/dos.ld)
  # dosref_program(OUTPUT SOURCE...): links the sources into an MZ executable.
  function(dosref_program out)
    cross_objects(objs ${dosref_dir} "DOS reference" ${CMAKE_CXX_COMPILER}
      "${dosref_flags}" ${ARGN})
    add_custom_command(OUTPUT ${dosref_dir}/${out}
      COMMAND ${QEB_LD} -m elf_i386 -T ${dosref_script} --gc-sections
        -o ${dosref_dir}/${out} ${objs}
      DEPENDS ${objs} ${dosref_script}
      COMMENT "DOS reference: linking ${out}")
  endfunction()
  dosref_program(QEB2EXE.EXE src/dos/start.cpp src/dos/plat.cpp src/nocopy.cpp
    src/noself.cpp ${core_sources})
  dosref_program(QEBBASE.DAT src/dos/start.cpp src/dos/runtime.cpp)
  set(dosref_outputs ${dosref_dir}/QEB2EXE.EXE ${dosref_dir}/QEBBASE.DAT)
endif()
