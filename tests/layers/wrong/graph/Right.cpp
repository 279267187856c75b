#include "graph/Right.h"

#include "graph/Left.h"
