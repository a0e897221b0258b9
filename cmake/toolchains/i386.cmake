# 32-bit x86 (Debian's i386):
# Debian's g++-i686-linux-gnu, tested under qemu-i386-static.
set(qeb_cpu i686)
set(qeb_triplet i686-linux-gnu)
set(qeb_multiarch i386-linux-gnu)
set(qeb_qemu i386)
set(qeb_debian i386)
set(qeb_runs_on x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
