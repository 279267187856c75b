// The quorvane executable.
#include "app/DemoMain.h"

int main() { entryPoint(); }
