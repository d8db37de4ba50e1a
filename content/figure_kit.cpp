#include "content/figure_kit.h"
