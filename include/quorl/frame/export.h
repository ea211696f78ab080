// Symbol visibility for the quorl shared library: everything is hidden by
// default and the public API is marked with QUORL_EXPORT.
#pragma once

#if defined(QUORL_BUILDING_LIBRARY)
#define QUORL_EXPORT __attribute__((visibility("default")))
#else
#define QUORL_EXPORT
#endif
