// GCC's Objective-C runtime header, as GNUstep includes it, with one inline function bent so that
// clang can read it: its body reaches into an object's layout, which clang's modern runtime modes
// do not expose through `id`. Only the type check uses this; nothing is linked.
#pragma once
#include <objc/objc.h>

struct nimbet_gcc_object_layout {
  Class class_pointer;
};
#define object_getClass(declaration) \
  nimbet_gcc_object_getClass(struct nimbet_gcc_object_layout* object)
#include_next <objc/runtime.h>
#undef object_getClass
Class object_getClass(id object);
