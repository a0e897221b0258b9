// The names and characters that the tool builds paths from, each written
// once; the build reads them from here for the shell tests and the
// assembly programs too, so keep the form: #define NAME "text", the text
// in C's escapes (\\ for a backslash), which NASM's backquoted strings
// read alike.
#ifndef NAMES_H
#define NAMES_H

// The runtime image, beside the tool's own program.
#define DATANAME "qebbase.dat"
// The output's extension, after the QEB file's name up to its first dot.
#define EXEEXT ".exe"
// The characters that end a folder name on DOS and Windows: either slash,
// and a drive prefix such as "C:" ends the folder part too.
#define DOSSEPS "\\/:"

#endif
