// The program's version: the one place it is written. The version resources
// of the program, DuvantelCheck and the simulator take it from here, and
// tools/package, the one reader of this file otherwise, names and stamps the
// installer and the archives with it, so they cannot drift apart. The
// build's commit (DUVANTEL_COMMIT_TEXT) comes from BuildInfo.h, made by
// cmake/BuildInfo.cmake.
#ifndef DUVANTEL_VERSION_H
#define DUVANTEL_VERSION_H

// A build stamped with another version (tools/package --version) has it
// from the build's own header instead.
#include "BuildInfo.h"
#ifndef DUVANTEL_VERSION
#define DUVANTEL_VERSION 1, 0, 0, 1
#endif

// The version as the resource's strings give it: "1, 0, 0, 1".
#define DUVANTEL_TEXT_OF(...) #__VA_ARGS__
#define DUVANTEL_TEXT(...) DUVANTEL_TEXT_OF(__VA_ARGS__)
#define DUVANTEL_VERSION_TEXT DUVANTEL_TEXT(DUVANTEL_VERSION)

#endif
