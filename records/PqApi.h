#pragma once
// The one way the program reaches PostgreSQL's client library: every source
// that talks to a records database includes this header, never <libpq-fe.h>
// itself, so how the library is brought in can change in one place.
#include <libpq-fe.h>
