#pragma once
#include "tests/support/qstring_print.h"
