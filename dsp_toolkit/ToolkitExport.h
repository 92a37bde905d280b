#pragma once

// The toolkit is compiled with hidden visibility; what it offers to the bundle's users carries this
// mark. Protected visibility exports the symbol and still binds the bundle's own calls to its own
// definition, so a host that happens to define the same name cannot replace a toolkit routine.
#if defined(_WIN32)
 #define ICSTDSP_API
#else
 #define ICSTDSP_API __attribute__ ((visibility ("protected")))
#endif
