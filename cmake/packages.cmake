# Packages, every one written into dist/ by the dist target: the Debian
# package (the install above with prefix /usr), the DOS package in
# FreeDOS's layout, the Windows zip and the source tarball. CPack makes
# the first three; the two zips are install components of their own, left
# out of a plain install. pkg/dist.cmake makes the source tarball, and the
# DOS package's copy of the sources, from the files git tracks.
