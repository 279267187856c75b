#pragma once
#include "graph/Right.h"
