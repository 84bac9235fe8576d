// The shared library's own object: the entry itself comes whole from the static library, so that
// both forms run the same code.
#include "nimbet/preview/nimbet_preview.h"
