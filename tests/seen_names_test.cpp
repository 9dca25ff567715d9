// Tests of the seen-names store.
#include <gtest/gtest.h>
