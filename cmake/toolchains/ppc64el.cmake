# 64-bit POWER, little-endian (Debian's ppc64el):
# Debian's g++-powerpc64le-linux-gnu, tested under qemu-ppc64le-static.
set(qeb_cpu ppc64le)
set(qeb_triplet powerpc64le-linux-gnu)
set(qeb_multiarch powerpc64le-linux-gnu)
set(qeb_qemu ppc64le)
set(qeb_debian ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
