/* zamrel.h must serve C callers too: this file is compiled as C90 with
 * -pedantic-errors, and takes the address of every export the library's
 * export table lists, so each one must be declared. */
#include "zamrel.h"

typedef void (*AnyFunction)(void);

#define ZAMREL_EXPORT(name) (AnyFunction)name,
const AnyFunction zamrel_header_functions_in_c[] = {
#include "zamrel_exports.inc"
};
#undef ZAMREL_EXPORT
