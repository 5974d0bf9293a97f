// The system on the tests' support.
#include "batch_host.h"
#include "support/test_support.h"
