#include "content/architecture_kit.h"
